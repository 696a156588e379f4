#!/usr/bin/env bash
# Installs what is needed, builds the optimised benchmarks and runs them with their peers.
# Benchmarks that read from a MongoDB-compatible server get fresh ones on free loopback ports
# (QUARNEL_BENCH_MONGO=host:port for FerretDB, QUARNEL_BENCH_JAVA_MONGO for mongo-java-server);
# they are stopped at the end.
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
# mongo-java-server keeps its documents in its heap: about 2.2 KB of it for each document of the
# conversion benchmark's typical shape. Room for the collections that benchmark holds at once
# (the collection, a tenth of it and a probe; or, dropped those, the scale option's), and half as
# much again for the collector; at most what the machine has free, less 6 GB for the rest.
java_heap_mb() {
    local docs="${QUARNEL_BENCH_CONVERT_DOCS:-1000000}" scale="${QUARNEL_BENCH_SCALE_DOCS:-0}"
    [[ "$docs" =~ ^[0-9]+$ ]] || docs=1000000
    [[ "$scale" =~ ^[0-9]+$ ]] || scale=0
    local held=$((docs + docs / 10 + 1000))
    ((scale > held)) && held=$scale
    local mb=$((1024 + held * 33 / 10000))
    local free_mb
    free_mb=$(($(sed -n 's/^MemAvailable: *\([0-9]*\) kB/\1/p' /proc/meminfo) / 1024 - 6144))
    ((mb > free_mb)) && mb=$free_mb
    ((mb > 1024)) || mb=1024
    echo "$mb"
}
export QUARNEL_JAVA_SERVER_HEAP="${QUARNEL_JAVA_SERVER_HEAP:-$(java_heap_mb)m}"
"$root/scripts/test-server.sh" start "$server_dir" ferretdb mongo-java-server >/dev/null
trap '"$root/scripts/test-server.sh" stop "$server_dir"' EXIT
set -a
. "$server_dir/server.env"
set +a
# FerretDB for every benchmark; mongo-java-server, a much faster server, beside it for the
# end-to-end conversion, with the pymongo release that still talks to it.
export QUARNEL_BENCH_MONGO="$QUARNEL_MONGO_ADDR"
export QUARNEL_BENCH_JAVA_MONGO="$QUARNEL_JAVA_MONGO_ADDR"
export QUARNEL_BENCH_JAVA_PYTHONPATH="$root/.tools/pymongo410"
export QUARNEL_BENCH_JAVA_HEAP="$QUARNEL_JAVA_SERVER_HEAP"
export QUARNEL_BENCH_SERVER_DIR="$server_dir"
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
