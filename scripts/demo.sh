#!/usr/bin/env bash
# Installs what is needed, builds the program and runs its main job: a "Collections To Tables"
# session converts the demo shop database of a freshly started test server into an SQLite file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${QUARNEL_DEMO_NO_BUILD:-}" != 1 ]]; then
    "$root/scripts/install.sh"
    "$root/scripts/build.sh"
fi
quarnel="${QUARNEL_DEMO_BINARY:-$root/build/quarnel}"
server_dir="$root/build/demo-server"
work="$root/build/demo"

stop_server() { "$root/scripts/test-server.sh" stop "$server_dir" >/dev/null 2>&1 || true; }
trap stop_server EXIT
"$root/scripts/test-server.sh" start "$server_dir" ferretdb
# shellcheck disable=SC1091
source "$server_dir/server.env"
host="${QUARNEL_MONGO_ADDR%:*}"
port="${QUARNEL_MONGO_ADDR##*:}"
python3 "$root/demo/seed.py" "$QUARNEL_MONGO_ADDR"

rm -rf "$work"
mkdir -p "$work/config" "$work/documents"
db="$work/shop.db"
session="$work/shop.ula"
log="$work/shop.log"
sqlite3 "$db" "VACUUM;"  # an empty target file
# The session of demo/ plus the logon sections a command-line run reads when its arguments
# carry no logon settings.
{
    cat "$root/demo/shop.ula"
    printf '\r\n[SourceDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\nDBType=Mongo\r\n'
    printf 'Host=%s\r\nPort=%s\r\nDatabase=shop\r\nUsername=\r\n' "$host" "$port"
    printf '[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\nUseUnicode=1\r\n'
    printf 'UseSSH=0\r\nDBType=Sqlite\r\nDatabase=%s\r\n' "$db"
} > "$session"

# Settings and rejected-row files stay inside the demo folder.
status=0
XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" \
    "$quarnel" session="$session" logfile="$log" || status=$?

echo
echo "Rows per table:"
sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;" |
    while read -r table; do
        printf '  %-12s %s\n' "$table" "$(sqlite3 "$db" "SELECT count(*) FROM [$table];")"
    done
echo
# Every document was scanned for its fields: the score that only the later half of the events
# carry has a column, in the order the fields first appear.
echo "Columns of events: $(sqlite3 "$db" "SELECT group_concat(name, ', ') FROM pragma_table_info('events');")"
echo "Events with a score: $(sqlite3 "$db" "SELECT count(score) FROM events;")"
# Embedded documents one level down are columns of their own: a customer's address is split into
# address_street and address_zip.
echo "Columns of customers: $(sqlite3 "$db" "SELECT group_concat(name, ', ') FROM pragma_table_info('customers');")"
echo "Customers with a street: $(sqlite3 "$db" "SELECT count(address_street) FROM customers;")"
# Arrays are child tables: each element of an order's lines is a row of orders_lines that names
# its order by _id.
echo "Columns of orders_lines: $(sqlite3 "$db" "SELECT group_concat(name, ', ') FROM pragma_table_info('orders_lines');")"
echo "Orders whose lines add up to their total: $(sqlite3 "$db" "SELECT count(*) FROM orders o WHERE abs(o.total - (SELECT sum(l.qty * l.price) FROM orders_lines l WHERE l._parent_id = o._id)) < 0.005;") of $(sqlite3 "$db" "SELECT count(*) FROM orders;")"
echo
echo "SQLite file: $db"
echo "Session:     $session"
echo "Log file:    $log"
echo "Exit status: $status"
exit "$status"
