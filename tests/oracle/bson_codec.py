"""A lossless BSON codec for the oracle and the fake server.

Values are tuples tagged by their BSON type, so that documents keep their element order, their
exact types and their exact bytes (also bytes that are not valid UTF-8, and types the program
refuses):

    ("double", float)            ("string", bytes)          ("doc", [(key_bytes, value), ...])
    ("array", [value, ...])      ("binary", subtype, bytes) ("oid", 12 bytes)
    ("bool", byte)               ("date", milliseconds)     ("null",)
    ("regex", pattern, options)  ("code", bytes)            ("symbol", bytes)
    ("int32", n)                 ("timestamp", u64)         ("int64", n)
    ("decimal128", 16 bytes)     ("minkey",) ("maxkey",) ("undefined",)
    ("codews", code bytes, doc)  ("dbpointer", name bytes, 12 bytes)

Texts are kept as the raw UTF-8 bytes found in the stream.
"""
import struct


class BsonError(Exception):
    pass


def _b(text):
    return text.encode("utf-8") if isinstance(text, str) else bytes(text)


# ---- encoding ----------------------------------------------------------------------------------

def encode_doc(elements):
    """[(key, value)] -> document bytes; keys may be str or bytes."""
    body = bytearray()
    for key, value in elements:
        _encode_element(body, _b(key), value)
    return struct.pack("<i", len(body) + 5) + bytes(body) + b"\x00"


def _cstring(raw):
    if b"\x00" in raw:
        raise BsonError("NUL inside a C string")
    return raw + b"\x00"


def _string(raw):
    return struct.pack("<i", len(raw) + 1) + raw + b"\x00"


def _encode_element(out, key, value):
    tag = value[0]
    if tag == "double":
        out += b"\x01" + _cstring(key) + struct.pack("<d", value[1])
    elif tag == "string":
        out += b"\x02" + _cstring(key) + _string(_b(value[1]))
    elif tag == "doc":
        out += b"\x03" + _cstring(key) + encode_doc(value[1])
    elif tag == "array":
        out += b"\x04" + _cstring(key) + encode_doc([(str(i), v) for i, v in enumerate(value[1])])
    elif tag == "binary":
        out += b"\x05" + _cstring(key) + struct.pack("<iB", len(value[2]), value[1]) + value[2]
    elif tag == "undefined":
        out += b"\x06" + _cstring(key)
    elif tag == "oid":
        out += b"\x07" + _cstring(key) + value[1]
    elif tag == "bool":
        out += b"\x08" + _cstring(key) + bytes([value[1]])
    elif tag == "date":
        out += b"\x09" + _cstring(key) + struct.pack("<q", value[1])
    elif tag == "null":
        out += b"\x0a" + _cstring(key)
    elif tag == "regex":
        out += b"\x0b" + _cstring(key) + _cstring(_b(value[1])) + _cstring(_b(value[2]))
    elif tag == "dbpointer":
        out += b"\x0c" + _cstring(key) + _string(_b(value[1])) + value[2]
    elif tag == "code":
        out += b"\x0d" + _cstring(key) + _string(_b(value[1]))
    elif tag == "symbol":
        out += b"\x0e" + _cstring(key) + _string(_b(value[1]))
    elif tag == "codews":
        inner = _string(_b(value[1])) + encode_doc(value[2])
        out += b"\x0f" + _cstring(key) + struct.pack("<i", len(inner) + 4) + inner
    elif tag == "int32":
        out += b"\x10" + _cstring(key) + struct.pack("<i", value[1])
    elif tag == "timestamp":
        out += b"\x11" + _cstring(key) + struct.pack("<Q", value[1])
    elif tag == "int64":
        out += b"\x12" + _cstring(key) + struct.pack("<q", value[1])
    elif tag == "decimal128":
        out += b"\x13" + _cstring(key) + value[1]
    elif tag == "minkey":
        out += b"\xff" + _cstring(key)
    elif tag == "maxkey":
        out += b"\x7f" + _cstring(key)
    else:
        raise BsonError("cannot encode " + repr(tag))


# ---- decoding ----------------------------------------------------------------------------------

def decode_doc(data, pos=0):
    """Document bytes -> [(key_bytes, value)]."""
    elements, end = _decode_doc(data, pos)
    if end != len(data) and pos == 0:
        raise BsonError("trailing bytes after the document")
    return elements


def _need(data, pos, n):
    if pos + n > len(data):
        raise BsonError("document ends early")


def _read_cstring(data, pos):
    end = data.index(b"\x00", pos)
    return data[pos:end], end + 1


def _read_string(data, pos):
    _need(data, pos, 4)
    (n,) = struct.unpack_from("<i", data, pos)
    if n < 1:
        raise BsonError("bad string length")
    _need(data, pos + 4, n)
    raw = data[pos + 4:pos + 4 + n - 1]
    return raw, pos + 4 + n


def _decode_doc(data, pos):
    _need(data, pos, 5)
    (length,) = struct.unpack_from("<i", data, pos)
    end = pos + length
    _need(data, pos, length)
    p = pos + 4
    elements = []
    while True:
        tag = data[p]
        p += 1
        if tag == 0:
            break
        key, p = _read_cstring(data, p)
        value, p = _decode_value(data, p, tag)
        elements.append((key, value))
    if p != end:
        raise BsonError("document length mismatch")
    return elements, end


def _decode_value(data, p, tag):
    if tag == 0x01:
        return ("double", struct.unpack_from("<d", data, p)[0]), p + 8
    if tag == 0x02:
        raw, p = _read_string(data, p)
        return ("string", raw), p
    if tag == 0x03:
        doc, p = _decode_doc(data, p)
        return ("doc", doc), p
    if tag == 0x04:
        doc, p = _decode_doc(data, p)
        return ("array", [v for _, v in doc]), p
    if tag == 0x05:
        n, sub = struct.unpack_from("<iB", data, p)
        return ("binary", sub, data[p + 5:p + 5 + n]), p + 5 + n
    if tag == 0x06:
        return ("undefined",), p
    if tag == 0x07:
        return ("oid", data[p:p + 12]), p + 12
    if tag == 0x08:
        return ("bool", data[p]), p + 1
    if tag == 0x09:
        return ("date", struct.unpack_from("<q", data, p)[0]), p + 8
    if tag == 0x0A:
        return ("null",), p
    if tag == 0x0B:
        pattern, p = _read_cstring(data, p)
        options, p = _read_cstring(data, p)
        return ("regex", pattern, options), p
    if tag == 0x0C:
        name, p = _read_string(data, p)
        return ("dbpointer", name, data[p:p + 12]), p + 12
    if tag == 0x0D:
        raw, p = _read_string(data, p)
        return ("code", raw), p
    if tag == 0x0E:
        raw, p = _read_string(data, p)
        return ("symbol", raw), p
    if tag == 0x0F:
        (total,) = struct.unpack_from("<i", data, p)
        code, q = _read_string(data, p + 4)
        scope, _ = _decode_doc(data, q)
        return ("codews", code, scope), p + total
    if tag == 0x10:
        return ("int32", struct.unpack_from("<i", data, p)[0]), p + 4
    if tag == 0x11:
        return ("timestamp", struct.unpack_from("<Q", data, p)[0]), p + 8
    if tag == 0x12:
        return ("int64", struct.unpack_from("<q", data, p)[0]), p + 8
    if tag == 0x13:
        return ("decimal128", data[p:p + 16]), p + 16
    if tag == 0x7F:
        return ("maxkey",), p
    if tag == 0xFF:
        return ("minkey",), p
    raise BsonError("unknown element type %02X" % tag)


def get(elements, key):
    """The value under key (str) in a decoded document, or None."""
    raw = _b(key)
    for k, v in elements:
        if k == raw:
            return v
    return None
