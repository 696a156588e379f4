#!/usr/bin/env bash
# Installs what is needed, builds the optimised benchmarks and runs them with their peers.
# Benchmarks that read from a MongoDB-compatible server get a fresh one on a free loopback port
# (QUARNEL_BENCH_MONGO=host:port); it is stopped at the end.
#   bench.sh            every benchmark
#   bench.sh NAME...    only the named ones: a program (bench/NameBench.cpp -> NameBench) or a
#                       script (bench/name_bench.sh -> name_bench)
# A script whose "# runs: Program..." line names programs runs them itself, beside their peers;
# naming such a program selects its script, and the program is not run a second time on its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install.sh"
"$root/scripts/build.sh" bench
server_dir="$root/build-bench/bench-server"
"$root/scripts/test-server.sh" start "$server_dir" ferretdb >/dev/null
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
runs_of() { # script -> the programs its "# runs:" line names
    sed -n 's/^# runs://p' "$1"
}
script_driven() { # program name -> whether a script runs it
    local script
    for script in "$root"/bench/*_bench.sh; do
        [ -e "$script" ] || continue
        for p in $(runs_of "$script"); do [ "$p" = "$1" ] && return 0; done
    done
    return 1
}
for exe in "$root"/build-bench/bench/*Bench; do
    name="$(basename "$exe")"
    selected "$name" || continue
    script_driven "$name" && continue
    echo "== $name"
    "$exe" --benchmark_counters_tabular=true
done
# Peers and end-to-end runs written as scripts: bench/*_bench.sh, which call the bench/*_peer.py
# they need.
for script in "$root"/bench/*_bench.sh; do
    [ -e "$script" ] || continue
    name="$(basename "$script" .sh)"
    pick=false
    selected "$name" && pick=true
    for p in $(runs_of "$script"); do selected "$p" && pick=true; done
    $pick || continue
    echo "== $name"
    bash "$script"
done
