#!/usr/bin/env bash
# runs: ConvertLimitBench WizardConvertBench
# One collection of documents of the typical shape converted into a new SQLite table, in one
# run: ours (the whole command-line run of quarnel with a "Collection To Table" session), the
# wizard (WizardConvertBench: the same session opened in the conversion wizard on Qt's offscreen
# platform and run from its conversion page), the peer (pymongo + the sqlite3 module,
# executemany in batches of 1000, one transaction each) and the limit (ConvertLimitBench: the
# cursor drained and the same rows inserted with a plain SQLite loop). Each client is one
# process: its wall-clock rate, its own CPU time (user + system) per million documents and its
# peak resident set; with the server's process known, also the server's CPU time over each run.
# Ours and the wizard run alternately, twice each (ours, wizard, ours-2, wizard-2), each into a
# new copy of the table: the server sets the pace and a run's time varies with the machine's
# load, so the wizard is compared with ours on the best of each one's two runs, and each pair is
# shown too. The peer and limit goals use ours' first run. Ours runs again on a collection a
# tenth the size, to show whether its peak memory grows with the collection. Every table must
# hold the same rows, as many as the collection holds.
# Run by scripts/bench.sh, which starts the server (QUARNEL_BENCH_MONGO=host:port) and sets
# QUARNEL_BENCH_DIR. QUARNEL_BENCH_CONVERT_DOCS sets the number of documents (default 1000000).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QUARNEL_BENCH_DIR:-$here/../build-bench}"
addr="${QUARNEL_BENCH_MONGO:?QUARNEL_BENCH_MONGO=host:port is needed (scripts/bench.sh sets it)}"
count="${QUARNEL_BENCH_CONVERT_DOCS:-1000000}"
[[ "$count" =~ ^[0-9]+$ ]] && ((count >= 1000)) ||
    { echo "QUARNEL_BENCH_CONVERT_DOCS must be a number of at least 1000" >&2; exit 2; }
small=$((count / 10))
quarnel="$build/quarnel"
wizard="$build/bench/WizardConvertBench"
[ -x "$wizard" ] ||
    { echo "$wizard is missing: build the benchmarks with QUARNEL_GUI=ON" >&2; exit 2; }
db=quarnel_bench
coll=convert_typical
small_coll=convert_typical_small
probe_coll=convert_typical_probe
table=typical
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
peer() { python3 "$here/convert_peer.py" "$@"; }
results="$work/results.txt"

# The server's own CPU time, when the server is the one scripts/bench.sh started on this port.
pid_file="$build/bench-server/plain/pid"
if [ -r "$pid_file" ]; then
    pid="$(cat "$pid_file")"
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--listen-addr=$addr "; then
        export QUARNEL_BENCH_SERVER_PID="$pid"
    fi
fi

# Settings, the recent-session list and rejected-row files stay in the work folder.
run_quarnel() { # session log
    XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" \
        "$quarnel" "session=$1" "logfile=$2"
}
expect_rows() { # file expected
    local rows
    rows="$(peer rows "$1" "$table")"
    [ "$rows" = "$2" ] || { echo "$(basename "$1"): $rows rows, the collection holds $2" >&2; exit 1; }
}
mkdir -p "$work/config" "$work/documents"

echo "documents: $count (and $small for the memory check)"
uptime
python3 "$here/wire_peer.py" seed "$addr" "$db" "$coll" "$count"
python3 "$here/wire_peer.py" seed "$addr" "$db" "$small_coll" "$small"
python3 "$here/wire_peer.py" seed "$addr" "$db" "$probe_coll" 1000 >/dev/null

# The table as the program's table creator makes it: a first, short run of a session that
# creates it from a collection of a thousand documents of the same shape; every client then
# writes into a new, empty copy.
peer table-session "$work/probe.ula" "$addr" "$db" "$probe_coll" "$work/probe.db"
run_quarnel "$work/probe.ula" "$work/probe.log" >/dev/null
alternating=(ours wizard ours-2 wizard-2)
for client in "${alternating[@]}" peer limit small; do
    peer copy-table "$work/probe.db" "$probe_coll" "$work/$client.db" "$table"
done
echo "table: $(peer columns "$work/ours.db" "$table" | paste -sd' ')"
for client in "${alternating[@]}"; do
    peer session "$work/$client.uld" "$addr" "$db" "$coll" "$work/$client.db" "$table"
done
peer session "$work/small.uld" "$addr" "$db" "$small_coll" "$work/small.db" "$table"
mapfile -t columns < <(peer columns "$work/ours.db" "$table")

uptime
for client in "${alternating[@]}"; do
    if [[ "$client" == ours* ]]; then
        run=("$quarnel" "session=$work/$client.uld" "logfile=$work/$client.log")
    else
        run=("$wizard" "$work/$client.uld" "$count")
    fi
    peer measure "$client" "$count" "$results" -- \
        env XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" "${run[@]}"
    expect_rows "$work/$client.db" "$count"
done
peer measure peer "$count" "$results" -- \
    python3 "$here/convert_peer.py" convert "$addr" "$db" "$coll" "$work/peer.db" "$table"
expect_rows "$work/peer.db" "$count"
peer measure limit "$count" "$results" -- \
    "$build/bench/ConvertLimitBench" "$addr" "$db" "$coll" "$work/limit.db" "$table" "${columns[@]}"
expect_rows "$work/limit.db" "$count"
peer measure ours-small "$small" "$results" -- \
    env XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" \
    "$quarnel" "session=$work/small.uld" "logfile=$work/small.log"
expect_rows "$work/small.db" "$small"
uptime

echo "ours' log:"
sed 's/^/  /' "$work/ours.log"
for client in ours-2 wizard wizard-2 peer limit; do
    peer compare "$work/ours.db" "$work/$client.db" "$table"
done
peer summary "$results"
