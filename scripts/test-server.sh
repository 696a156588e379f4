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

# ---- TLS listeners -------------------------------------------------------------------------
# A CA, certificates and two more instances made afresh for every start: "tls" verifies
# nothing of the client; "tls-client" requires a client certificate signed by the CA. The
# server certificate names only "localhost", so 127.0.0.1 is a wrong host name for it.
# "other-ca.pem" is a CA that signed nothing here.
make_tls_files() { # dir
    local d="$1"
    mkdir -p "$d"
    (
        cd "$d"
        key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
        key ca.key
        openssl req -x509 -new -key ca.key -sha256 -days 2 -subj "/CN=Quarnel Test CA" \
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
            -out ca.pem 2>/dev/null
        key other-ca.key
        openssl req -x509 -new -key other-ca.key -sha256 -days 2 -subj "/CN=Quarnel Other CA" \
            -addext "basicConstraints=critical,CA:TRUE" -out other-ca.pem 2>/dev/null
        sign() { # name, subject, extensions file
            key "$1.key"
            openssl req -new -key "$1.key" -subj "$2" -out "$1.csr" 2>/dev/null
            openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
                -sha256 -extfile "$3" -out "$1.pem" 2>/dev/null
        }
        printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n' >server.ext
        sign server "/CN=localhost" server.ext
        printf 'extendedKeyUsage=clientAuth\n' >client.ext
        sign client "/CN=quarnel-client" client.ext
        # The client's certificate and key in one file, as tlsCertificateKeyFile takes them.
        cat client.pem client.key >client-bundle.pem
        chmod 600 ./*.key client-bundle.pem
    )
}

start_tls() {
    command -v openssl >/dev/null || return 0
    local d="$dir/tls-files"
    make_tls_files "$d"
    local tls_port; tls_port="$(free_port)"
    start_one tls --listen-tls="127.0.0.1:$tls_port" \
        --listen-tls-cert-file="$d/server.pem" --listen-tls-key-file="$d/server.key" >/dev/null
    wait_port "$tls_port" "$dir/tls/server.log"
    local client_port; client_port="$(free_port)"
    start_one tls-client --listen-tls="127.0.0.1:$client_port" \
        --listen-tls-cert-file="$d/server.pem" --listen-tls-key-file="$d/server.key" \
        --listen-tls-ca-file="$d/ca.pem" >/dev/null
    wait_port "$client_port" "$dir/tls-client/server.log"
    cat >>"$dir/server.env" <<ENV
QUARNEL_MONGO_TLS_ADDR=localhost:$tls_port
QUARNEL_MONGO_TLS_CLIENT_ADDR=localhost:$client_port
QUARNEL_MONGO_TLS_FILES=$d
ENV
    echo "test servers: tls localhost:$tls_port, tls with client certificates localhost:$client_port"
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
    start_tls
    ;;
stop)
    stop_all
    ;;
*)
    echo "usage: test-server.sh start|stop DIR" >&2
    exit 2
    ;;
esac
