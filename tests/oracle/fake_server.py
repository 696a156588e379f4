"""A small scripted MongoDB server on loopback that serves raw BSON documents, for documents a
real server refuses to store (invalid UTF-8, UUIDs of the wrong length, Decimal128, MinKey, ...).

It answers the handshake (isMaster over OP_QUERY), and the commands a conversion sends: hello,
ping, buildInfo, listDatabases, listCollections, count, collStats, find, getMore, killCursors,
over OP_MSG; with a wire version below 6 it serves find and getMore the legacy way (OP_QUERY,
OP_GET_MORE, OP_KILL_CURSORS). Filters are not evaluated: every document of a collection is
returned. The documents go out byte for byte as they were given.
"""
import itertools
import socketserver
import struct
import threading

import bson_codec

OP_REPLY, OP_QUERY, OP_GET_MORE, OP_KILL_CURSORS, OP_MSG = 1, 2004, 2005, 2007, 2013


def _doc(pairs):
    return bson_codec.encode_doc(pairs)


def _ok(*pairs):
    return _doc(list(pairs) + [("ok", ("double", 1.0))])


def _fail(message, code=59):
    return _doc([("ok", ("double", 0.0)), ("errmsg", ("string", message)), ("code", ("int32", code))])


def _raw_array(key, raws):
    """An array element whose items are the given document bytes, unchanged."""
    body = b"".join(b"\x03" + str(i).encode() + b"\x00" + r for i, r in enumerate(raws))
    return b"\x04" + key + b"\x00" + struct.pack("<i", len(body) + 5) + body + b"\x00"


def _cursor_reply(cursor_id, namespace, batch_key, raws):
    cursor_body = (b"\x12id\x00" + struct.pack("<q", cursor_id) +
                   b"\x02ns\x00" + struct.pack("<i", len(namespace) + 1) + namespace + b"\x00" +
                   _raw_array(batch_key, raws))
    cursor = struct.pack("<i", len(cursor_body) + 5) + cursor_body + b"\x00"
    body = b"\x03cursor\x00" + cursor + b"\x01ok\x00" + struct.pack("<d", 1.0)
    return struct.pack("<i", len(body) + 5) + body + b"\x00"


class FakeMongo:
    def __init__(self, databases, wire_version=13):
        self.databases = databases  # {db: {collection: [raw document bytes]}}
        self.wire_version = wire_version
        self.cursors = {}
        self.ids = itertools.count(1000)
        self.lock = threading.Lock()
        self.server = None

    # ---- lifecycle ----
    def start(self):
        fake = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                fake._serve(self.request)

        class Server(socketserver.ThreadingTCPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self.server.server_address[1]

    def stop(self):
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    # ---- wire ----
    def _serve(self, sock):
        while True:
            header = _recv(sock, 16)
            if header is None:
                return
            length, request_id, _, op = struct.unpack("<iiii", header)
            body = _recv(sock, length - 16)
            if body is None:
                return
            if op == OP_MSG:
                reply = self._on_msg(body)
                self._send(sock, request_id, OP_MSG, struct.pack("<I", 0) + b"\x00" + reply)
            elif op == OP_QUERY:
                docs, cursor_id = self._on_query(body)
                self._reply(sock, request_id, docs, cursor_id)
            elif op == OP_GET_MORE:
                docs, cursor_id = self._on_get_more(body)
                self._reply(sock, request_id, docs, cursor_id)
            elif op == OP_KILL_CURSORS:
                count = struct.unpack_from("<i", body, 4)[0]
                for k in range(count):
                    self.cursors.pop(struct.unpack_from("<q", body, 8 + 8 * k)[0], None)
            else:
                return

    def _send(self, sock, request_id, op, payload):
        rid = next(self.ids)
        sock.sendall(struct.pack("<iiii", len(payload) + 16, rid, request_id, op) + payload)

    def _reply(self, sock, request_id, docs, cursor_id):
        payload = struct.pack("<iqii", 0, cursor_id, 0, len(docs)) + b"".join(docs)
        self._send(sock, request_id, OP_REPLY, payload)

    # ---- OP_MSG ----
    def _on_msg(self, body):
        pos = 4
        command = None
        while pos < len(body):
            kind = body[pos]
            pos += 1
            if kind == 0:
                n = struct.unpack_from("<i", body, pos)[0]
                command = bson_codec.decode_doc(body[pos:pos + n])
                pos += n
            else:
                n = struct.unpack_from("<i", body, pos)[0]
                pos += n
        return self._command(command)

    def _command(self, command):
        name = command[0][0].decode()
        arg = command[0][1]
        db = _text(bson_codec.get(command, "$db")) or "admin"
        lname = name.lower()
        if lname in ("ismaster", "hello"):
            return _ok(("ismaster", ("bool", 1)), ("isWritablePrimary", ("bool", 1)),
                       ("maxWireVersion", ("int32", self.wire_version)), ("minWireVersion", ("int32", 0)),
                       ("maxBsonObjectSize", ("int32", 16777216)))
        if lname in ("ping", "endsessions", "logout"):
            return _ok()
        if lname == "buildinfo":
            return _ok(("version", ("string", b"0.0.0-fake")))
        if lname == "listdatabases":
            dbs = [("doc", [("name", ("string", d.encode()))]) for d in self.databases]
            return _ok(("databases", ("array", dbs)))
        if lname == "listcollections":
            names = [_raw_doc([("name", ("string", c.encode())), ("type", ("string", b"collection"))])
                     for c in self.databases.get(db, {})]
            return _cursor_reply(0, (db + ".$cmd.listCollections").encode(), b"firstBatch", names)
        if lname in ("count", "collstats"):
            n = len(self.databases.get(db, {}).get(_text(arg), []))
            return _ok(("n" if lname == "count" else "count", ("int32", n)))
        if lname == "find":
            coll = _text(arg)
            docs = list(self.databases.get(db, {}).get(coll, []))
            size = bson_codec.get(command, "batchSize")
            batch = size[1] if size is not None and size[1] > 0 else 101
            first, rest = docs[:batch], docs[batch:]
            cursor_id = 0
            if rest:
                cursor_id = next(self.ids)
                self.cursors[cursor_id] = rest
            return _cursor_reply(cursor_id, (db + "." + coll).encode(), b"firstBatch", first)
        if lname == "getmore":
            cursor_id = arg[1]
            coll = _text(bson_codec.get(command, "collection"))
            rest = self.cursors.pop(cursor_id, None)
            if rest is None:
                return _fail("cursor id %d not found" % cursor_id, 43)
            size = bson_codec.get(command, "batchSize")
            batch = size[1] if size is not None and size[1] > 0 else 101
            now, later = rest[:batch], rest[batch:]
            if later:
                self.cursors[cursor_id] = later
            return _cursor_reply(cursor_id if later else 0, (db + "." + coll).encode(), b"nextBatch", now)
        if lname == "killcursors":
            for v in (bson_codec.get(command, "cursors") or ("array", []))[1]:
                self.cursors.pop(v[1], None)
            return _ok()
        return _fail("no such command: " + name)

    # ---- legacy ----
    def _on_query(self, body):
        pos = 4
        end = body.index(b"\x00", pos)
        namespace = body[pos:end].decode()
        pos = end + 1
        skip, to_return = struct.unpack_from("<ii", body, pos)
        pos += 8
        n = struct.unpack_from("<i", body, pos)[0]
        query = bson_codec.decode_doc(body[pos:pos + n])
        db, _, coll = namespace.partition(".")
        if coll == "$cmd":
            query = [(k, v) for k, v in query] + [(b"$db", ("string", db.encode()))]
            return [self._command(query)], 0
        docs = list(self.databases.get(db, {}).get(coll, []))[skip:]
        batch = abs(to_return) if to_return else 101
        first, rest = docs[:batch], docs[batch:]
        cursor_id = 0
        if rest and to_return >= 0:
            cursor_id = next(self.ids)
            self.cursors[cursor_id] = rest
        return first, cursor_id

    def _on_get_more(self, body):
        end = body.index(b"\x00", 4)
        to_return, cursor_id = struct.unpack_from("<iq", body, end + 1)
        rest = self.cursors.pop(cursor_id, [])
        batch = to_return if to_return > 0 else 101
        now, later = rest[:batch], rest[batch:]
        if later:
            self.cursors[cursor_id] = later
            return now, cursor_id
        return now, 0


def _raw_doc(pairs):
    return bson_codec.encode_doc(pairs)


def _text(value):
    if value is None or value[0] != "string":
        return None
    return value[1].decode("utf-8", "replace")


def _recv(sock, n):
    data = b""
    while len(data) < n:
        try:
            chunk = sock.recv(n - len(data))
        except OSError:
            return None
        if not chunk:
            return None
        data += chunk
    return data
