#!/usr/bin/env bash
# Installs everything the build, the tests, the demo, the benchmarks and the fuzzers need on a
# fresh Debian machine: compilers (clang with libFuzzer for the fuzzers) and libraries, the two
# MongoDB-compatible test servers (FerretDB, mongo-java-server) and pymongo.
# Safe to run again: each step is skipped when its result is already there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$root/.tools"

packages=(cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libpcre2-dev
          qt6-base-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
          clang-format python3 python3-pip golang-go ccache openjdk-17-jdk-headless maven
          libssl-dev openssl libc-ares-dev clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# golang-go is only needed when no Go toolchain is on the machine yet.
if command -v go >/dev/null 2>&1; then
    missing=("${missing[@]/golang-go}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if ((${#missing[@]})); then
    echo "install: Debian packages: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

"$root/scripts/build-ferretdb.sh"
"$root/scripts/build-mongo-java-server.sh"

if ! python3 -c 'import pymongo' 2>/dev/null; then
    echo "install: pymongo"
    python3 -m pip install -q pymongo 2>/dev/null ||
        python3 -m pip install -q --break-system-packages pymongo
fi

# mongo-java-server reports a wire version that current pymongo releases refuse; pymongo 4.10
# accepts it. It is kept apart in .tools and put on PYTHONPATH only for that server.
pymongo410="$tools/pymongo410"
if ! PYTHONPATH="$pymongo410" python3 -c \
        'import sys, pymongo; sys.exit(not pymongo.version.startswith("4.10."))' 2>/dev/null; then
    echo "install: pymongo 4.10 into $pymongo410"
    mkdir -p "$tools"
    staging="$(mktemp -d "$tools/pymongo410.install.XXXXXX")"
    trap 'rm -rf "$staging"' EXIT
    python3 -m pip install -q --target "$staging" 'pymongo==4.10.*' 2>/dev/null ||
        python3 -m pip install -q --break-system-packages --target "$staging" 'pymongo==4.10.*'
    rm -rf "$pymongo410"
    mv "$staging" "$pymongo410"
fi
