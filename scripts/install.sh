#!/usr/bin/env bash
# Installs everything the build, the tests, the demo and the benchmarks need on a fresh
# Debian machine: compiler and libraries, the MongoDB-compatible test server and pymongo.
# Safe to run again: each step is skipped when its result is already there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$root/.tools"

packages=(cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libpcre2-dev
          qt6-base-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
          clang-format python3 python3-pip golang-go ccache
          libssl-dev openssl libc-ares-dev)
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

if ! python3 -c 'import pymongo' 2>/dev/null; then
    echo "install: pymongo"
    python3 -m pip install -q pymongo 2>/dev/null ||
        python3 -m pip install -q --break-system-packages pymongo
fi
