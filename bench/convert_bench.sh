#!/usr/bin/env bash
# runs: ConvertLimitBench WizardConvertBench
# One collection of documents of the typical shape converted into a new SQLite table, in one
# run, on each of two servers: FerretDB (SQLite backend, slow to serve: every client waits for
# it) and mongo-java-server (in memory, an order of magnitude faster: the clients' own work
# shows). On each server: ours (the whole command-line run of quarnel with a "Collection To
# Table" session), the wizard (WizardConvertBench: the same session opened in the conversion
# wizard on Qt's offscreen platform and run from its conversion page), the peer (pymongo + the
# sqlite3 module, executemany in batches of 1000, one transaction each; the pymongo release that
# talks to that server) and the limit (ConvertLimitBench: the cursor drained and the same rows
# inserted with a plain SQLite loop, one after the other; its two halves are timed apart, and
# the slower half is the bound of a client that overlaps them). Ours also runs once with its
# reader thread switched off (config.ini [DBRead] ReadAhead=0), so that both ways are measured
# and their tables compared. Each client is one process: its wall-clock rate, its own CPU time
# (user + system) per million documents and its peak resident set; with the server's process
# known, also the server's CPU time over each run.
# Ours and the wizard run alternately, twice each (ours, wizard, ours-2, wizard-2), each into a
# new copy of the table: a run's time varies with the machine's load, so the wizard is compared
# with ours on the best of each one's two runs, and each pair is shown too. The peer and limit
# goals use ours' first run. Ours runs again on a collection a tenth the size, to show whether
# its peak memory grows with the collection. Every table must hold the same rows, as many as the
# collection holds, and the servers' tables the same rows as each other.
# Run by scripts/bench.sh, which starts the servers (QUARNEL_BENCH_MONGO and
# QUARNEL_BENCH_JAVA_MONGO=host:port) and sets QUARNEL_BENCH_DIR.
#   QUARNEL_BENCH_CONVERT_DOCS   number of documents (default 1000000)
#   QUARNEL_BENCH_SERVERS        the servers, of "ferretdb mongo-java-server" (default both)
#   QUARNEL_BENCH_SCALE_DOCS     the scale option: ours runs once more on a collection of this
#                                many documents (10000000, say), and the closing table sets its
#                                time and peak memory beside the smaller runs'. A server that
#                                cannot hold that many (mongo-java-server keeps them in memory)
#                                gets as many as fit, and says so.
#   QUARNEL_BENCH_BASELINE       a quarnel program built from an earlier commit: it runs the same
#                                session once more ("baseline"), so that ours can be compared with
#                                it on the same machine in the same run, and its table too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QUARNEL_BENCH_DIR:-$here/../build-bench}"
count="${QUARNEL_BENCH_CONVERT_DOCS:-1000000}"
[[ "$count" =~ ^[0-9]+$ ]] && ((count >= 1000)) ||
    { echo "QUARNEL_BENCH_CONVERT_DOCS must be a number of at least 1000" >&2; exit 2; }
scale="${QUARNEL_BENCH_SCALE_DOCS:-0}"
[[ "$scale" =~ ^[0-9]+$ ]] && { ((scale == 0)) || ((scale >= 1000)); } ||
    { echo "QUARNEL_BENCH_SCALE_DOCS must be a number of at least 1000" >&2; exit 2; }
read -r -a servers <<<"${QUARNEL_BENCH_SERVERS:-ferretdb mongo-java-server}"
small=$((count / 10))
quarnel="$build/quarnel"
baseline="${QUARNEL_BENCH_BASELINE:-}"
[ -z "$baseline" ] || [ -x "$baseline" ] ||
    { echo "QUARNEL_BENCH_BASELINE: $baseline is not a program" >&2; exit 2; }
wizard="$build/bench/WizardConvertBench"
[ -x "$wizard" ] ||
    { echo "$wizard is missing: build the benchmarks with QUARNEL_GUI=ON" >&2; exit 2; }
db=quarnel_bench
coll=convert_typical
small_coll=convert_typical_small
probe_coll=convert_typical_probe
scale_coll=convert_typical_scale
table=typical
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
peer() { python3 "$here/convert_peer.py" "$@"; }
summaries=()

# Ours with its reader thread on (the default) or off; settings, the recent-session list and
# rejected-row files stay in the work folder.
config_for() { # client -> its XDG_CONFIG_HOME
    if [[ "$1" == ours-sequential* ]]; then echo "$work/config-sequential"; else echo "$work/config"; fi
}
mkdir -p "$work/config/Quarnel" "$work/config-sequential/Quarnel" "$work/documents"
printf '[DBRead]\r\nReadAhead=0\r\n' >"$work/config-sequential/Quarnel/config.ini"
run_quarnel() { # client session log
    XDG_CONFIG_HOME="$(config_for "$1")" XDG_DOCUMENTS_DIR="$work/documents" \
        "$quarnel" "session=$2" "logfile=$3"
}
expect_rows() { # file expected
    local rows
    rows="$(peer rows "$1" "$table")"
    [ "$rows" = "$2" ] || { echo "$(basename "$1"): $rows rows, the collection holds $2" >&2; exit 1; }
}

# The documents of the scale option that a server can hold: mongo-java-server keeps about
# 2.2 KB of heap for each (bench.sh sizes its heap for them, within the memory there is).
scale_docs_for() { # server -> documents
    if [ "$1" != mongo-java-server ] || ((scale == 0)); then echo "$scale"; return; fi
    local heap_mb="${QUARNEL_BENCH_JAVA_HEAP%m}"
    [[ "$heap_mb" =~ ^[0-9]+$ ]] || { echo "$scale"; return; }
    local fit=$(((heap_mb - 1024) * 10000 / 33 / 1000 * 1000))
    ((fit < scale)) && echo "$fit" || echo "$scale"
}

# The server's process, when it is the one scripts/bench.sh started at this address: its CPU
# time is measured beside each client's.
server_pid() { # server address pid_file
    [ -r "$3" ] || return 1
    local pid
    pid="$(cat "$3")"
    case "$1" in
    ferretdb)
        tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--listen-addr=$2 " || return 1
        ;;
    mongo-java-server)
        [ "127.0.0.1:$(cat "$(dirname "$3")/port" 2>/dev/null)" = "$2" ] || return 1
        ;;
    esac
    echo "$pid"
}

# One server: every client, its figures in $dir/results.txt.
run_server() { # server address pythonpath pid_file
    local server="$1" addr="$2" pythonpath="$3" pid_file="$4"
    local dir="$work/$server"
    mkdir -p "$dir"
    local results="$dir/results.txt"
    local PYTHONPATH="$pythonpath"
    export PYTHONPATH
    unset QUARNEL_BENCH_SERVER_PID
    local pid
    if pid="$(server_pid "$server" "$addr" "$pid_file")"; then
        export QUARNEL_BENCH_SERVER_PID="$pid"
    fi
    echo "==== $server at $addr: $count documents (and $small for the memory check)"
    uptime
    python3 "$here/wire_peer.py" seed "$addr" "$db" "$coll" "$count"
    python3 "$here/wire_peer.py" seed "$addr" "$db" "$small_coll" "$small"
    python3 "$here/wire_peer.py" seed "$addr" "$db" "$probe_coll" 1000 >/dev/null
    # A server's first pass over a collection is slower (mongo-java-server compiles its code
    # on the way): one whole read, untimed, so that the first client timed does not pay for it.
    echo -n "warm-up, a whole read untimed: "
    python3 "$here/wire_peer.py" drain "$addr" "$db" "$coll" "$count" | sed -n 1p

    # The table as the program's table creator makes it: a first, short run of a session that
    # creates it from a collection of a thousand documents of the same shape; every client
    # then writes into a new, empty copy.
    peer table-session "$dir/probe.ula" "$addr" "$db" "$probe_coll" "$dir/probe.db"
    run_quarnel ours "$dir/probe.ula" "$dir/probe.log" >/dev/null
    local alternating=(ours wizard ours-2 wizard-2) client
    [ -z "$baseline" ] || alternating+=(baseline)
    for client in "${alternating[@]}" ours-sequential peer limit small; do
        peer copy-table "$dir/probe.db" "$probe_coll" "$dir/$client.db" "$table"
    done
    echo "table: $(peer columns "$dir/ours.db" "$table" | paste -sd' ')"
    for client in "${alternating[@]}" ours-sequential; do
        peer session "$dir/$client.uld" "$addr" "$db" "$coll" "$dir/$client.db" "$table"
    done
    peer session "$dir/small.uld" "$addr" "$db" "$small_coll" "$dir/small.db" "$table"
    local columns
    mapfile -t columns < <(peer columns "$dir/ours.db" "$table")

    uptime
    local run
    for client in "${alternating[@]}" ours-sequential; do
        if [[ "$client" == ours* ]]; then
            run=("$quarnel" "session=$dir/$client.uld" "logfile=$dir/$client.log")
        elif [ "$client" = baseline ]; then
            run=("$baseline" "session=$dir/$client.uld" "logfile=$dir/$client.log")
        else
            run=("$wizard" "$dir/$client.uld" "$count")
        fi
        peer measure "$client" "$count" "$results" -- \
            env XDG_CONFIG_HOME="$(config_for "$client")" XDG_DOCUMENTS_DIR="$work/documents" \
            "${run[@]}"
        expect_rows "$dir/$client.db" "$count"
    done
    peer measure peer "$count" "$results" -- \
        python3 "$here/convert_peer.py" convert "$addr" "$db" "$coll" "$dir/peer.db" "$table"
    expect_rows "$dir/peer.db" "$count"
    peer measure limit "$count" "$results" -- \
        "$build/bench/ConvertLimitBench" "$addr" "$db" "$coll" "$dir/limit.db" "$table" \
        "${columns[@]}"
    expect_rows "$dir/limit.db" "$count"
    peer measure ours-small "$small" "$results" -- \
        env XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" \
        "$quarnel" "session=$dir/small.uld" "logfile=$dir/small.log"
    expect_rows "$dir/small.db" "$small"
    uptime

    echo "ours' log:"
    sed 's/^/  /' "$dir/ours.log"
    for client in ours-2 ours-sequential wizard wizard-2 ${baseline:+baseline} peer limit; do
        peer compare "$dir/ours.db" "$dir/$client.db" "$table"
    done

    local scale_docs
    scale_docs="$(scale_docs_for "$server")"
    if ((scale_docs > 0)); then
        ((scale_docs < scale)) &&
            echo "scale: mongo-java-server holds its documents in a heap of $QUARNEL_BENCH_JAVA_HEAP" \
                "on this machine: $scale_docs documents fit of the $scale asked for"
        # The smaller collections make room for the large one.
        python3 "$here/wire_peer.py" drop "$addr" "$db" "$coll" "$small_coll"
        python3 "$here/wire_peer.py" seed "$addr" "$db" "$scale_coll" "$scale_docs"
        peer copy-table "$dir/probe.db" "$probe_coll" "$dir/scale.db" "$table"
        peer session "$dir/scale.uld" "$addr" "$db" "$scale_coll" "$dir/scale.db" "$table"
        uptime
        peer measure ours-scale "$scale_docs" "$results" -- \
            env XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" \
            "$quarnel" "session=$dir/scale.uld" "logfile=$dir/scale.log"
        uptime
        expect_rows "$dir/scale.db" "$scale_docs"
        python3 "$here/wire_peer.py" drop "$addr" "$db" "$scale_coll"
    fi
    summaries+=("$server=$results")
}

for server in "${servers[@]}"; do
    case "$server" in
    ferretdb)
        addr="${QUARNEL_BENCH_MONGO:?QUARNEL_BENCH_MONGO=host:port is needed (scripts/bench.sh sets it)}"
        run_server ferretdb "$addr" "${PYTHONPATH:-}" \
            "${QUARNEL_BENCH_SERVER_DIR:-$build/bench-server}/plain/pid"
        ;;
    mongo-java-server)
        addr="${QUARNEL_BENCH_JAVA_MONGO:?QUARNEL_BENCH_JAVA_MONGO=host:port is needed (scripts/bench.sh sets it)}"
        run_server mongo-java-server "$addr" "${QUARNEL_BENCH_JAVA_PYTHONPATH:-}" \
            "${QUARNEL_BENCH_SERVER_DIR:-$build/bench-server}/mongo-java-server/pid"
        ;;
    *)
        echo "unknown server in QUARNEL_BENCH_SERVERS: $server" >&2
        exit 2
        ;;
    esac
done
if ((${#servers[@]} == 2)); then
    # The same documents on both servers: the same rows in both tables.
    peer compare "$work/ferretdb/ours.db" "$work/mongo-java-server/ours.db" "$table"
fi
uptime
peer summary "${summaries[@]}"
