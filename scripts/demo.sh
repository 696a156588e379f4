#!/usr/bin/env bash
# Installs what is needed, builds the program and runs its main job.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install.sh"
"$root/scripts/build.sh"
"$root/build/quarnel" --help
