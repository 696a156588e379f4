#!/usr/bin/env bash
# runs: DiscoveryBench
# Field discovery over a whole collection beside the conversion of the same collection, on each
# of the two servers (FerretDB; mongo-java-server, which serves documents much faster):
#   discovery   DiscoveryBench alone: every document walked for its field paths
#   plain       quarnel with a "Collections To Tables" session whose table is "To Be Created"
#   discovered  the same with SampleSize=-1 (the discovery, then the conversion)
#   flattened   the same with SampleSize=-1 and FlattenDepth=1 (the embedded address split into
#               address_street, address_city and address_zip)
#   children    the flattened one with ArrayTables=1: each document's tags (one to three) also
#               become rows of the child table <collection>_tags
# Each is one process: wall-clock time, its own CPU time (user + system) and peak memory. The
# goal: the discovery costs less than a tenth of the plain conversion. A whole-collection scan
# reads every document from the server as the conversion does, so its wall-clock time is bound
# by the server's reading; its client CPU shows what the scan itself costs. Both are printed.
# Every table must hold every document, and the flattened one the address's values (the zip
# code's column may be an integer one, as the sample rows of digits type it, which drops leading
# zeros), and the child table every tag of every document at its position.
# Run by scripts/bench.sh, which starts the servers (QUARNEL_BENCH_MONGO and, when set,
# QUARNEL_BENCH_JAVA_MONGO=host:port) and sets QUARNEL_BENCH_DIR.
#   QUARNEL_BENCH_DISCOVERY_DOCS   number of documents (default 1000000)
#   QUARNEL_BENCH_SERVERS          the servers, of "ferretdb mongo-java-server" (default both)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QUARNEL_BENCH_DIR:-$here/../build-bench}"
count="${QUARNEL_BENCH_DISCOVERY_DOCS:-1000000}"
[[ "$count" =~ ^[0-9]+$ ]] && ((count >= 1000)) ||
    { echo "QUARNEL_BENCH_DISCOVERY_DOCS must be a number of at least 1000" >&2; exit 2; }
db=quarnel_bench
coll=discovery_typical
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/documents"
peer() { python3 "$here/convert_peer.py" "$@"; }

session() { # file address sqlite-file extra-keys...
    local file="$1" addr="$2" target="$3"
    shift 3
    {
        printf '[Convert]\r\nConvertType=MongoCollectionSetToTableSet\r\n'
        printf 'SourceType=MongoCollectionSet\r\nDestType=TableSet\r\nSelectedItems=%s\r\n' "$coll"
        printf 'DestSchema=\r\nLoadType=Replace\r\nTableMaps=-1;%s;To Be Created\r\n' "$coll"
        printf 'LoadRowsType=All\r\nErrorsToAllow=0\r\n'
        local key
        for key in "$@"; do printf '%s\r\n' "$key"; done
        printf '[SourceDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\nDBType=Mongo\r\n'
        printf 'Host=%s\r\nPort=%s\r\nDatabase=%s\r\nUsername=\r\n' "${addr%:*}" "${addr##*:}" "$db"
        printf '[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\nUseUnicode=1\r\n'
        printf 'UseSSH=0\r\nDBType=Sqlite\r\nDatabase=%s\r\n' "$target"
    } >"$file"
}

convert() { # server address name results extra-keys...
    local server="$1" addr="$2" name="$3" results="$4"
    shift 4
    local target="$work/$server-$name.db"
    sqlite3 "$target" "VACUUM;"
    session "$work/$server-$name.ula" "$addr" "$target" "$@"
    peer measure "$name" "$count" "$results" -- \
        env XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" \
        "$build/quarnel" "session=$work/$server-$name.ula" "logfile=$work/$server-$name.log"
    local rows
    rows="$(sqlite3 "$target" "SELECT count(*) FROM [$coll];")"
    [ "$rows" = "$count" ] || { echo "$name: $rows rows, the collection holds $count" >&2; exit 1; }
}

run_server() { # server address pythonpath
    local server="$1" addr="$2"
    local PYTHONPATH="$3"
    export PYTHONPATH
    local results="$work/$server.txt"
    : >"$results"
    echo "==== $server at $addr: $count documents"
    python3 "$here/wire_peer.py" seed "$addr" "$db" "$coll" "$count"
    echo -n "warm-up, a whole read untimed: "
    python3 "$here/wire_peer.py" drain "$addr" "$db" "$coll" "$count" | sed -n 1p
    uptime
    peer measure discovery "$count" "$results" -- \
        "$build/bench/DiscoveryBench" "$addr" "$db" "$coll" "$count"
    convert "$server" "$addr" plain "$results"
    convert "$server" "$addr" discovered "$results" "SampleSize=-1"
    convert "$server" "$addr" flattened "$results" "SampleSize=-1" "FlattenDepth=1"
    convert "$server" "$addr" children "$results" "SampleSize=-1" "FlattenDepth=1" "ArrayTables=1"
    uptime
    local flat="$work/$server-flattened.db"
    echo "flattened table: $(sqlite3 "$flat" "SELECT name FROM pragma_table_info('$coll')" | paste -sd' ')"
    local with_street
    with_street="$(sqlite3 "$flat" "SELECT count(*) FROM [$coll] WHERE address_street LIKE '% Harbour View Road' AND address_city = 'Port Elsworth' AND CAST(address_zip AS INTEGER) BETWEEN 0 AND 99999;")"
    [ "$with_street" = "$count" ] ||
        { echo "flattened: $with_street of $count rows hold the address's values" >&2; exit 1; }
    # Document i holds the first 1 + i % 3 of three tags, in their order.
    local tags expected
    tags="$(sqlite3 "$work/$server-children.db" "SELECT count(*) FROM [${coll}_tags] t JOIN [$coll] p ON p._id = t._parent_id WHERE t.value = CASE t._position WHEN 0 THEN 'premium' WHEN 1 THEN 'newsletter' WHEN 2 THEN 'beta' END;")"
    expected=$((count / 3 * 6 + (count % 3 >= 2 ? 3 : count % 3)))
    echo "child table ${coll}_tags: $tags rows joined to their documents with the tag of their position, $expected tags in the collection"
    [ "$tags" = "$expected" ] || { echo "children: $tags of $expected tags in the child table" >&2; exit 1; }
    python3 - "$server" "$results" <<'EOF'
import sys
server, path = sys.argv[1], sys.argv[2]
r = {}
for line in open(path, encoding="utf-8"):
    if line.startswith("measure "):
        f = dict(kv.split("=", 1) for kv in line.split()[1:])
        r[f["name"]] = f
print("%s:" % server)
for name in ("discovery", "plain", "discovered", "flattened", "children"):
    x = r[name]
    docs = int(x["docs"])
    print("  %-10s %8.2f s wall %8.0f docs/s  CPU %6.2f s per million  peak RSS %6.1f MB"
          % (name, float(x["wall_s"]), docs / float(x["wall_s"]), float(x["cpu_s"]) * 1e6 / docs,
             int(x["maxrss_kb"]) / 1024))
wall = float(r["discovery"]["wall_s"]) / float(r["plain"]["wall_s"])
cpu = float(r["discovery"]["cpu_s"]) / float(r["plain"]["cpu_s"])
print("  goal: discovery below a tenth of the plain conversion. client CPU %s (%.3f); "
      "wall-clock %.3f (the server's reading of every document bounds it)"
      % ("met" if cpu < 0.1 else "MISSED", cpu, wall))
print("  scan then convert: %.2fx the plain conversion's wall-clock time; flattened: %.2fx; "
      "with child tables: %.2fx"
      % (float(r["discovered"]["wall_s"]) / float(r["plain"]["wall_s"]),
         float(r["flattened"]["wall_s"]) / float(r["plain"]["wall_s"]),
         float(r["children"]["wall_s"]) / float(r["plain"]["wall_s"])))
EOF
}

read -r -a servers <<<"${QUARNEL_BENCH_SERVERS:-ferretdb mongo-java-server}"
for server in "${servers[@]}"; do
    case "$server" in
    ferretdb)
        run_server ferretdb "${QUARNEL_BENCH_MONGO:?QUARNEL_BENCH_MONGO=host:port is needed (scripts/bench.sh sets it)}" \
            "${PYTHONPATH:-}"
        ;;
    mongo-java-server)
        run_server mongo-java-server "${QUARNEL_BENCH_JAVA_MONGO:?QUARNEL_BENCH_JAVA_MONGO=host:port is needed}" \
            "${QUARNEL_BENCH_JAVA_PYTHONPATH:-}"
        ;;
    *)
        echo "unknown server in QUARNEL_BENCH_SERVERS: $server" >&2
        exit 2
        ;;
    esac
done
