#!/usr/bin/env bash
# Starts or stops the MongoDB-compatible test servers on free loopback ports, with their data
# in DIR:
#   test-server.sh start DIR [SERVER...]   SERVER: ferretdb, mongo-java-server (default: both)
#   test-server.sh stop DIR
# FerretDB (SQLite backend) runs twice: "plain" accepts every command without logon; "auth"
# requires SCRAM authentication and has one user whose password is made afresh for every
# start. mongo-java-server (in-memory backend, no authentication) runs once.
# DIR/server.env holds every address, for scripts; DIR/<SERVER>/server.env describes one server
# for the tests (CTest points each test at one of them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd="${1:?usage: test-server.sh start|stop DIR [SERVER...]}"
dir="${2:?usage: test-server.sh start|stop DIR [SERVER...]}"
shift 2
servers=("$@")
((${#servers[@]})) || servers=(ferretdb mongo-java-server)
ferretdb="$root/.tools/bin/ferretdb"
java_server="$root/.tools/mongo-java-server"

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

start_ferretdb() { # name, extra flags...
    local name="$1"; shift
    local port; port="$(free_port)"
    local debug_port; debug_port="$(free_port)"
    mkdir -p "$dir/$name/data"
    "$ferretdb" --handler=sqlite --sqlite-url="file:$dir/$name/data/" --state-dir="$dir/$name" \
        --listen-addr="127.0.0.1:$port" --debug-addr="127.0.0.1:$debug_port" \
        --telemetry=disable --log-level=WARN "$@" >"$dir/$name/server.log" 2>&1 &
    echo $! >"$dir/$name/pid"
    wait_port "$port" "$dir/$name/server.log"
    echo "$port"
}

# The launcher binds a free port itself and writes it to a file once it listens. The server
# keeps every document in its heap (at most 1 GB by default): QUARNEL_JAVA_SERVER_HEAP gives
# the benchmarks a heap of that size (-Xms and -Xmx), taken whole from the start so that
# filling it does not collect it again and again.
start_java_server() {
    mkdir -p "$dir/mongo-java-server"
    local heap=(-Xmx1g)
    if [ -n "${QUARNEL_JAVA_SERVER_HEAP:-}" ]; then
        [[ "$QUARNEL_JAVA_SERVER_HEAP" =~ ^[0-9]+[kKmMgG]?$ ]] ||
            { echo "QUARNEL_JAVA_SERVER_HEAP: not a heap size: $QUARNEL_JAVA_SERVER_HEAP" >&2; return 1; }
        heap=("-Xms$QUARNEL_JAVA_SERVER_HEAP" "-Xmx$QUARNEL_JAVA_SERVER_HEAP")
    fi
    java "${heap[@]}" -XX:+UseSerialGC -Dorg.slf4j.simpleLogger.defaultLogLevel=warn \
        -cp "$java_server/launcher.jar:$java_server/lib/*" quarnel.testserver.Launcher \
        0 "$dir/mongo-java-server/port" >"$dir/mongo-java-server/server.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$dir/mongo-java-server/pid"
    for _ in $(seq 1 600); do
        [ -s "$dir/mongo-java-server/port" ] && break
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if [ ! -s "$dir/mongo-java-server/port" ]; then
        echo "mongo-java-server did not start:" >&2
        tail -20 "$dir/mongo-java-server/server.log" >&2
        return 1
    fi
    local port; port="$(cat "$dir/mongo-java-server/port")"
    wait_port "$port" "$dir/mongo-java-server/server.log"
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
    start_ferretdb tls --listen-tls="127.0.0.1:$tls_port" \
        --listen-tls-cert-file="$d/server.pem" --listen-tls-key-file="$d/server.key" >/dev/null
    wait_port "$tls_port" "$dir/tls/server.log"
    local client_port; client_port="$(free_port)"
    start_ferretdb tls-client --listen-tls="127.0.0.1:$client_port" \
        --listen-tls-cert-file="$d/server.pem" --listen-tls-key-file="$d/server.key" \
        --listen-tls-ca-file="$d/ca.pem" >/dev/null
    wait_port "$client_port" "$dir/tls-client/server.log"
    local env
    for env in "$dir/server.env" "$dir/ferretdb/server.env"; do
        cat >>"$env" <<ENV
QUARNEL_MONGO_TLS_ADDR=localhost:$tls_port
QUARNEL_MONGO_TLS_CLIENT_ADDR=localhost:$client_port
QUARNEL_MONGO_TLS_FILES=$d
ENV
    done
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
    stop_all
    rm -rf "$dir"
    mkdir -p "$dir"
    umask 077
    : >"$dir/server.env"
    for server in "${servers[@]}"; do
        case "$server" in
        ferretdb)
            [ -x "$ferretdb" ] || "$root/scripts/build-ferretdb.sh"
            password="$(python3 -c 'import secrets; print(secrets.token_urlsafe(18))')"
            plain_port="$(start_ferretdb plain)"
            auth_port="$(start_ferretdb auth --test-enable-new-auth --setup-database=admin \
                         --setup-username=quarnel --setup-password="$password")"
            mkdir -p "$dir/ferretdb"
            cat >"$dir/ferretdb/server.env" <<ENV
QUARNEL_TEST_SERVER_NAME=ferretdb
QUARNEL_MONGO_ADDR=127.0.0.1:$plain_port
QUARNEL_MONGO_AUTH_ADDR=127.0.0.1:$auth_port
QUARNEL_MONGO_AUTH_USER=quarnel
QUARNEL_MONGO_AUTH_PASSWORD=$password
QUARNEL_MONGO_AUTH_DATABASE=admin
ENV
            grep -v '^QUARNEL_TEST_SERVER_NAME=' "$dir/ferretdb/server.env" >>"$dir/server.env"
            echo "test servers: FerretDB plain 127.0.0.1:$plain_port, auth 127.0.0.1:$auth_port"
            start_tls
            ;;
        mongo-java-server)
            "$root/scripts/build-mongo-java-server.sh"
            java_port="$(start_java_server)"
            mkdir -p "$dir/mongo-java-server"
            # Current pymongo releases refuse this server's wire version; the tests seed it
            # with the pymongo 4.10 that install.sh keeps apart.
            cat >"$dir/mongo-java-server/server.env" <<ENV
QUARNEL_TEST_SERVER_NAME=mongo-java-server
QUARNEL_MONGO_ADDR=127.0.0.1:$java_port
QUARNEL_PYTHONPATH=$root/.tools/pymongo410
ENV
            echo "QUARNEL_JAVA_MONGO_ADDR=127.0.0.1:$java_port" >>"$dir/server.env"
            echo "test server: mongo-java-server 127.0.0.1:$java_port"
            ;;
        *)
            echo "unknown test server: $server (ferretdb, mongo-java-server)" >&2
            stop_all
            exit 2
            ;;
        esac
    done
    ;;
stop)
    stop_all
    ;;
*)
    echo "usage: test-server.sh start|stop DIR [SERVER...]" >&2
    exit 2
    ;;
esac
