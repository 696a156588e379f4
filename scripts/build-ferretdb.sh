#!/usr/bin/env bash
# Builds the MongoDB-compatible test server (FerretDB with its SQLite backend) into .tools/bin.
# The module is built from a copy of its source because the published module lacks the
# version file that the server reads at start-up.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version=v1.24.2
bin="$root/.tools/bin/ferretdb"
# The version text is captured whole: a pipe into grep -q or head would end the server's
# output early and fail the pipeline under pipefail.
installed=""
[ -x "$bin" ] && installed="$("$bin" --version 2>/dev/null || true)"
if [[ "$installed" == *"version: $version"* ]]; then
    exit 0
fi
echo "install: building FerretDB $version from the Go module proxy"
export GOFLAGS=-mod=mod GOTOOLCHAIN=local
src_cache="$(cd /tmp && go mod download -json "github.com/FerretDB/FerretDB@$version" |
             python3 -c 'import json,sys; print(json.load(sys.stdin)["Dir"])')"
work="$root/.tools/src/ferretdb-$version"
rm -rf "$work"
mkdir -p "$work" "$root/.tools/bin"
cp -r "$src_cache/." "$work/"
chmod -R u+w "$work"
echo "$version" > "$work/build/version/version.txt"
cd "$work"
# Newer Go linkers refuse a link-name used by one of its dependencies; the flag lifts that check.
if ! go build -o "$bin" ./cmd/ferretdb 2>"$root/.tools/ferretdb-build.log"; then
    go build -ldflags=-checklinkname=0 -o "$bin" ./cmd/ferretdb
fi
built="$("$bin" --version)"
echo "${built%%$'\n'*}"
