#!/usr/bin/env bash
# The long run of the differential conversion test: at least COUNT generated collections (500
# unless given) across the four conversion kinds, from seed SEED (1 unless given) on, through the
# optimised build/quarnel, against a freshly started test server SERVER (ferretdb unless given,
# or mongo-java-server) that is stopped at the end.
#   oracle.sh [COUNT] [SEED] [SERVER]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-500}"
seed="${2:-1}"
server="${3:-ferretdb}"
"$root/scripts/install.sh"
"$root/scripts/build.sh"
server_dir="$root/build/oracle-server"
"$root/scripts/test-server.sh" start "$server_dir" "$server" >/dev/null
trap '"$root/scripts/test-server.sh" stop "$server_dir"' EXIT
export QUARNEL_TEST_SERVER_DIR="$server_dir/$server" PYTHONDONTWRITEBYTECODE=1
python3 "$root/tests/oracle/driver.py" --quarnel "$root/build/quarnel" --work "$root/build/oracle-work" \
    --count "$count" --seed "$seed"
