#!/usr/bin/env bash
# runs: BsonBench
# Our BSON decoder and encoder (BsonBench) and pymongo's C extension decoding the identical
# document bytes, in one run; prints both beside the goal. Run by scripts/bench.sh, which sets
# QUARNEL_BENCH_DIR to the benchmark build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QUARNEL_BENCH_DIR:-$here/../build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

uptime
"$build/bench/BsonBench" --write_document="$work/document.bin" \
    --benchmark_counters_tabular=true \
    --benchmark_out="$work/ours.json" --benchmark_out_format=json
python3 "$here/bson_peer.py" "$work/document.bin" "$work/ours.json"
uptime
