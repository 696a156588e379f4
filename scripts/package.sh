#!/usr/bin/env bash
# Builds the optimised program and makes its Debian package with CPack.
# The package's path is the last line of the output:
#   build/quarnel_<version>_<architecture>.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Build output goes to stderr: stdout carries only the package's path.
"$root/scripts/build.sh" >&2
cd "$root/build"
rm -f quarnel_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
deb="$(ls quarnel_*.deb)"
echo "$root/build/$deb"
