#!/usr/bin/env bash
# Installs what is needed, builds the optimised benchmarks and runs them with their peers.
# Benchmarks that read from a MongoDB-compatible server get a fresh one on a free loopback port
# (QUARNEL_BENCH_MONGO=host:port); it is stopped at the end.
#   bench.sh            every benchmark
#   bench.sh NAME...    only the named ones (file names in bench/ without .cpp or .py)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install.sh"
"$root/scripts/build.sh" bench
server_dir="$root/build-bench/bench-server"
"$root/scripts/test-server.sh" start "$server_dir" >/dev/null
trap '"$root/scripts/test-server.sh" stop "$server_dir"' EXIT
set -a
. "$server_dir/server.env"
set +a
export QUARNEL_BENCH_MONGO="$QUARNEL_MONGO_ADDR"
export QUARNEL_BENCH_DIR="$root/build-bench"
wanted=("$@")
selected() {
    ((${#wanted[@]} == 0)) && return 0
    local w
    for w in "${wanted[@]}"; do [ "$w" = "$1" ] && return 0; done
    return 1
}
for exe in "$root"/build-bench/bench/*Bench; do
    name="$(basename "$exe")"
    selected "$name" || continue
    echo "== $name"
    "$exe" --benchmark_counters_tabular=true
done
# Peers and end-to-end runs written as scripts: bench/*_bench.sh and bench/*_peer.py are run
# by the benchmark scripts that need them.
for script in "$root"/bench/*_bench.sh; do
    [ -e "$script" ] || continue
    name="$(basename "$script" .sh)"
    selected "$name" || continue
    echo "== $name"
    bash "$script"
done
