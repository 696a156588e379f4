#!/usr/bin/env bash
# Builds the libFuzzer harnesses (build-fuzz/, clang with AddressSanitizer and UBSan) and runs
# them on their seed corpora.
#   fuzz.sh                 every harness for 60 seconds each
#   fuzz.sh NAME [SECONDS]  one harness (bson, json, querytext, datetext, number, settings,
#                           session, wirereply) for SECONDS (60 when not given)
#   fuzz.sh all SECONDS     every harness for SECONDS each
# Extra libFuzzer flags can be given in FUZZ_FLAGS (for example FUZZ_FLAGS="-runs=10000000").
# New inputs found go to build-fuzz/corpus/NAME (the seeds in fuzz/corpus stay as they are);
# a crash is written to build-fuzz/crashes/ and ends the script with a non-zero status.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
names=(bson json querytext datetext number settings session wirereply)
which="${1:-all}"
seconds="${2:-60}"
if [ "$which" != all ]; then
    case " ${names[*]} " in
    *" $which "*) names=("$which") ;;
    *) echo "fuzz.sh: unknown harness '$which' (one of: ${names[*]})" >&2; exit 2 ;;
    esac
fi
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is missing (scripts/install.sh installs it)" >&2; exit 2; }

dir="$root/build-fuzz"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARNEL_FUZZ=ON -DQUARNEL_TESTS=OFF -DQUARNEL_GUI=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target $(printf 'fuzz_%s ' "${names[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$dir/crashes"
for name in "${names[@]}"; do
    work="$dir/corpus/$name"
    mkdir -p "$work"
    echo "fuzz: $name for ${seconds}s"
    log="$dir/$name.log"
    status=0
    # shellcheck disable=SC2086
    "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" \
        ${FUZZ_FLAGS:-} "$work" "$root/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs)' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "fuzz: $name found a fault (status $status); input in $dir/crashes/, log $log" >&2
        exit 1
    fi
done
