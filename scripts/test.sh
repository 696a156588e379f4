#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers, and runs every test. The CTest fixture
# starts the MongoDB-compatible test servers on free loopback ports and stops them afterwards.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install.sh"
"$root/scripts/build.sh" test
cd "$root/build-test"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" "$@"
