#!/usr/bin/env bash
# Configures and builds one build folder.
#   build.sh            -> build/       optimised program (build/quarnel)
#   build.sh test       -> build-test/  program and tests, with AddressSanitizer and UBSan
#   build.sh bench      -> build-bench/ optimised program and benchmarks
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-release}"
jobs="$(nproc)"
# Cached objects are shared between checkouts: paths below the root are hashed relative to it.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
case "$kind" in
release) dir="$root/build"; flags=(-DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_GUI=ON) ;;
test)    dir="$root/build-test"; flags=(-DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON -DQUARNEL_GUI=ON) ;;
bench)   dir="$root/build-bench"; flags=(-DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=ON -DQUARNEL_GUI=ON) ;;
*) echo "usage: build.sh [release|test|bench]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
