#!/usr/bin/env bash
# runs: DiscoveryBench
# Field discovery over a whole collection beside the conversion of the same collection: the
# discovery alone (DiscoveryBench: every document walked for its field paths), the plain
# conversion into a new SQLite table (quarnel with a "Collections To Tables" session whose
# table is "To Be Created"), and the same conversion with SampleSize=-1 (discovery, then the
# conversion). The goal: the discovery costs less than a tenth of the plain conversion's time.
# Both tables must hold every document.
# Run by scripts/bench.sh, which starts the server (QUARNEL_BENCH_MONGO=host:port) and sets
# QUARNEL_BENCH_DIR. QUARNEL_BENCH_DISCOVERY_DOCS sets the number of documents (default 1000000).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QUARNEL_BENCH_DIR:-$here/../build-bench}"
addr="${QUARNEL_BENCH_MONGO:?QUARNEL_BENCH_MONGO=host:port is needed (scripts/bench.sh sets it)}"
count="${QUARNEL_BENCH_DISCOVERY_DOCS:-1000000}"
[[ "$count" =~ ^[0-9]+$ ]] && ((count >= 1000)) ||
    { echo "QUARNEL_BENCH_DISCOVERY_DOCS must be a number of at least 1000" >&2; exit 2; }
db=quarnel_bench
coll=discovery_typical
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/documents"

session() { # file sqlite-file extra-key
    {
        printf '[Convert]\r\nConvertType=MongoCollectionSetToTableSet\r\n'
        printf 'SourceType=MongoCollectionSet\r\nDestType=TableSet\r\nSelectedItems=%s\r\n' "$coll"
        printf 'DestSchema=\r\nLoadType=Replace\r\nTableMaps=-1;%s;To Be Created\r\n' "$coll"
        printf 'LoadRowsType=All\r\nErrorsToAllow=0\r\n%s' "$3"
        printf '[SourceDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\nDBType=Mongo\r\n'
        printf 'Host=%s\r\nPort=%s\r\nDatabase=%s\r\nUsername=\r\n' "${addr%:*}" "${addr##*:}" "$db"
        printf '[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\nUseUnicode=1\r\n'
        printf 'UseSSH=0\r\nDBType=Sqlite\r\nDatabase=%s\r\n' "$2"
    } >"$1"
}

convert() { # name extra-key -> prints the wall-clock seconds
    local target="$work/$1.db"
    sqlite3 "$target" "VACUUM;"
    session "$work/$1.ula" "$target" "$2"
    local start end
    start=$(date +%s.%N)
    XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" \
        "$build/quarnel" "session=$work/$1.ula" "logfile=$work/$1.log" >&2
    end=$(date +%s.%N)
    local rows
    rows="$(sqlite3 "$target" "SELECT count(*) FROM [$coll];")"
    [ "$rows" = "$count" ] || { echo "$1: $rows rows, the collection holds $count" >&2; exit 1; }
    python3 -c "print($end - $start)"
}

echo "documents: $count"
python3 "$here/wire_peer.py" seed "$addr" "$db" "$coll" "$count"
uptime
"$build/bench/DiscoveryBench" "$addr" "$db" "$coll" "$count" | tee "$work/discovery.txt"
discovery="$(sed -n 's/^result .*wall_s=\([0-9.]*\).*/\1/p' "$work/discovery.txt")"
plain="$(convert plain "")"
printf 'plain conversion: %.2f s\n' "$plain"
scanned="$(convert discovered $'SampleSize=-1\r\n')"
printf 'conversion with SampleSize=-1 (discovery included): %.2f s\n' "$scanned"
uptime
python3 -c "
ratio = $discovery / $plain
print('discovery / plain conversion: %.3f (goal: below 0.100) %s'
      % (ratio, 'met' if ratio < 0.1 else 'NOT met'))"
