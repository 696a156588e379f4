#!/usr/bin/env bash
# runs: WireDrainBench
# Draining one collection from the test server: ours (WireDrainBench, TMongoWireQuery with
# batches of 1000, every document decoded) beside pymongo in raw-BSON mode, in one run.
# Run by scripts/bench.sh, which starts the server (QUARNEL_BENCH_MONGO=host:port) and sets
# QUARNEL_BENCH_DIR. QUARNEL_BENCH_WIRE_DOCS sets the number of documents (default 1000000).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QUARNEL_BENCH_DIR:-$here/../build-bench}"
addr="${QUARNEL_BENCH_MONGO:?QUARNEL_BENCH_MONGO=host:port is needed (scripts/bench.sh sets it)}"
count="${QUARNEL_BENCH_WIRE_DOCS:-1000000}"
[[ "$count" =~ ^[0-9]+$ ]] || { echo "QUARNEL_BENCH_WIRE_DOCS must be a number" >&2; exit 2; }
db=quarnel_bench
coll=typical
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "documents: $count"
python3 "$here/wire_peer.py" seed "$addr" "$db" "$coll" "$count"
uptime
"$build/bench/WireDrainBench" "$addr" "$db" "$coll" "$count" | tee "$work/ours.txt"
python3 "$here/wire_peer.py" drain "$addr" "$db" "$coll" "$count" | tee "$work/peer.txt"
uptime
python3 "$here/wire_peer.py" summary "$work/ours.txt" "$work/peer.txt"
