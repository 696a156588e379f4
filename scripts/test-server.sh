#!/usr/bin/env bash
# Starts or stops the MongoDB-compatible test servers (FerretDB, SQLite backend) on free
# loopback ports, with their data in DIR:
#   test-server.sh start DIR   ->  DIR/server.env holds the addresses, for the tests to read
#   test-server.sh stop DIR
# Two instances run: "plain" accepts every command without logon; "auth" requires SCRAM
# authentication and has one user whose password is made afresh for every start.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd="${1:?usage: test-server.sh start|stop DIR}"
dir="${2:?usage: test-server.sh start|stop DIR}"
bin="$root/.tools/bin/ferretdb"

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_port() { # port, log file
    for _ in $(seq 1 100); do
        if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$1),0.2).close()" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    echo "test server on port $1 did not start:" >&2
    tail -20 "$2" >&2
    return 1
}

start_one() { # name, extra flags...
    local name="$1"; shift
    local port; port="$(free_port)"
    local debug_port; debug_port="$(free_port)"
    mkdir -p "$dir/$name/data"
    "$bin" --handler=sqlite --sqlite-url="file:$dir/$name/data/" --state-dir="$dir/$name" \
        --listen-addr="127.0.0.1:$port" --debug-addr="127.0.0.1:$debug_port" \
        --telemetry=disable --log-level=WARN "$@" >"$dir/$name/server.log" 2>&1 &
    echo $! >"$dir/$name/pid"
    wait_port "$port" "$dir/$name/server.log"
    echo "$port"
}

stop_all() {
    for pidfile in "$dir"/*/pid; do
        [ -f "$pidfile" ] || continue
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    done
    rm -f "$dir/server.env"
}

case "$cmd" in
start)
    [ -x "$bin" ] || "$root/scripts/build-ferretdb.sh"
    stop_all
    rm -rf "$dir"
    mkdir -p "$dir"
    password="$(python3 -c 'import secrets; print(secrets.token_urlsafe(18))')"
    plain_port="$(start_one plain)"
    auth_port="$(start_one auth --test-enable-new-auth --setup-database=admin \
                 --setup-username=quarnel --setup-password="$password")"
    umask 077
    cat >"$dir/server.env" <<ENV
QUARNEL_MONGO_ADDR=127.0.0.1:$plain_port
QUARNEL_MONGO_AUTH_ADDR=127.0.0.1:$auth_port
QUARNEL_MONGO_AUTH_USER=quarnel
QUARNEL_MONGO_AUTH_PASSWORD=$password
QUARNEL_MONGO_AUTH_DATABASE=admin
ENV
    echo "test servers: plain 127.0.0.1:$plain_port, auth 127.0.0.1:$auth_port"
    ;;
stop)
    stop_all
    ;;
*)
    echo "usage: test-server.sh start|stop DIR" >&2
    exit 2
    ;;
esac
