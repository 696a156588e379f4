"""How a source document becomes a row of cell texts, as the system defines it.

The steps, each written from the system's definition and not from the program:
  * what the BSON decoder accepts and what each element type becomes (a "variant");
  * the cell text of each variant, the array text and the compact JSON text of documents;
  * the reader's columns: the first document's top-level keys, ordered by the column-order hash.

Regional settings are those of the C locale: "." as decimal separator, ":" between the time
parts, dates as yyyy-mm-dd and times as hh:nn:ss.

Decisions beyond the older definition: every element type that carries data is decoded
(Decimal128 as its decimal text, MinKey and MaxKey as those words, undefined as null, a
DBPointer as DBPointer("ns", ObjectID("...")), code with scope as its code, binary subtypes
other than 3 and 4 as bytes); a document that holds invalid UTF-8, a UUID of another length
than 16 bytes, a binary subtype between 10 and 127 or a date outside the years -99999 to 99999
cannot be decoded at all; years outside 1 to 9999 are written in extended form (+10000, -0001).
"""
import base64
import decimal
import itertools
import math
import struct

REGEX_PREFIX = "\ufff1bsonRegEx\ufff2"
CODE_PREFIX = "\ufff1bsonJavaScriptCode\ufff2"
MS_PER_DAY = 86400000
MIN_YEAR, MAX_YEAR = -99999, 99999


class Undecodable(Exception):
    """The program's BSON decoder refuses this document."""


class Unrenderable(Exception):
    """The reader cannot render this value as a cell."""


def text_of(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        raise Undecodable("invalid UTF-8")


def guid_text(raw, subtype):
    if subtype == 3:  # GUID memory layout: three little-endian groups
        d1, d2, d3 = struct.unpack_from("<IHH", raw)
        rest = raw[8:]
        return "{%08X-%04X-%04X-%s-%s}" % (d1, d2, d3, rest[:2].hex().upper(), rest[2:].hex().upper())
    h = raw.hex().upper()  # RFC 4122 order
    return "{%s-%s-%s-%s-%s}" % (h[0:8], h[8:12], h[12:16], h[16:20], h[20:32])


def oid_text(raw):
    return 'ObjectID("%s")' % raw.hex()


def decimal128_text(raw):
    """The decimal text of an IEEE 754 decimal128 (the "to scientific string" rules)."""
    low, high = struct.unpack("<QQ", raw)
    sign = high >> 63
    combination = (high >> 58) & 0x1F
    if combination == 0x1F:
        return "NaN"
    if combination == 0x1E:
        return ("-" if sign else "") + "Infinity"
    if (high >> 61) & 3 == 3:
        biased = (high >> 47) & 0x3FFF
        coefficient = 0   # the implicit bits make it larger than any allowed coefficient
    else:
        biased = (high >> 49) & 0x3FFF
        coefficient = ((high & 0x1FFFFFFFFFFFF) << 64) | low
        if coefficient >= 10 ** 34:
            coefficient = 0
    digits = tuple(int(c) for c in str(coefficient))
    return str(decimal.Decimal((sign, digits, biased - 6176)))


def to_variant(value):
    """A decoded BSON value -> the variant the program holds, or Undecodable."""
    tag = value[0]
    if tag == "double":
        return ("dbl", value[1])
    if tag in ("string", "symbol"):
        return ("text", text_of(value[1]))
    if tag == "doc":
        return ("doc", [(text_of(k), to_variant(v)) for k, v in value[1]])
    if tag == "array":
        items = [to_variant(v) for v in value[1]]
        return ("array", element_kind(items), items)
    if tag == "binary":
        sub, raw = value[1], value[2]
        if 9 < sub < 0x80:
            raise Undecodable("unknown binary subtype %d" % sub)
        if sub in (3, 4):
            if len(raw) != 16:
                raise Undecodable("UUID of %d bytes" % len(raw))
            return ("text", guid_text(raw, sub))
        if sub == 2:
            inner = struct.unpack_from("<i", raw)[0] if len(raw) >= 4 else -1
            if inner != len(raw) - 4:
                raise Undecodable("old binary of a wrong inner length")
            raw = raw[4:]
        return ("bytes", raw)
    if tag == "oid":
        return ("text", oid_text(value[1]))
    if tag == "bool":
        return ("bool", value[1] != 0)
    if tag == "date":
        if not MIN_YEAR <= date_parts(value[1])[0] <= MAX_YEAR:
            raise Undecodable("date outside the years %d to %d" % (MIN_YEAR, MAX_YEAR))
        return ("date", value[1])
    if tag in ("null", "undefined"):
        return ("null",)
    if tag == "regex":
        return ("text", REGEX_PREFIX + "/" + text_of(value[1]) + "/" + text_of(value[2]))
    if tag == "code":
        return ("text", CODE_PREFIX + text_of(value[1]))
    if tag == "codews":
        [to_variant(v) for _, v in value[2]]   # the scope is checked, then dropped
        return ("text", CODE_PREFIX + text_of(value[1]))
    if tag == "dbpointer":
        return ("text", 'DBPointer("%s", %s)' % (text_of(value[1]), oid_text(value[2])))
    if tag == "int32":
        return ("i32", value[1])
    if tag == "timestamp":
        return ("i64", struct.unpack("<q", struct.pack("<Q", value[1]))[0])
    if tag == "int64":
        return ("i64", value[1])
    if tag == "decimal128":
        return ("text", decimal128_text(value[1]))
    if tag == "minkey":
        return ("text", "MinKey")
    if tag == "maxkey":
        return ("text", "MaxKey")
    raise Undecodable("element type %s" % tag)


def document_variants(elements):
    """A decoded document -> [(key, variant)]; raises Undecodable."""
    return [(text_of(k), to_variant(v)) for k, v in elements]


def _kind(v):
    return "array" if v[0] in ("array", "bytes") else v[0]


def element_kind(items):
    kind = None
    for item in items:
        k = _kind(item)
        if kind is None:
            kind = "any" if k == "array" else k
        elif kind != "any" and (k != kind or k == "array"):
            kind = "any"
    return kind or "any"


# ---- numbers and dates -------------------------------------------------------------------------

def float_text(d):
    """Up to 15 significant digits, no trailing zeros, "E" and the exponent beyond 1e15."""
    if d != d:
        return "NAN"
    if d in (float("inf"), float("-inf")):
        return "INF" if d > 0 else "-INF"
    if d == 0:
        return "0"   # also -0.0
    s = "%.14e" % d
    sign = ""
    if s[0] == "-":
        sign, s = "-", s[1:]
    mant, exp = s.split("e")
    exponent = int(exp)
    digits = mant.replace(".", "").rstrip("0") or "0"
    if exponent >= 15 or exponent < -4:
        out = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return sign + out + "E" + str(exponent)
    if exponent < 0:
        return sign + "0." + "0" * (-exponent - 1) + digits
    whole = digits[:exponent + 1].ljust(exponent + 1, "0")
    frac = digits[exponent + 1:]
    return sign + whole + ("." + frac if frac else "")


def civil_from_days(z):
    """Days since 1970-01-01 -> proleptic Gregorian (year, month, day); year 0 is 1 BC."""
    z += 719468
    era = z // 146097  # floor division: also right before year 0
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return (y + 1 if m <= 2 else y), m, d


def date_parts(ms):
    days, rest = divmod(ms, MS_PER_DAY)
    y, m, d = civil_from_days(days)
    hh, rest = divmod(rest, 3600000)
    nn, rest = divmod(rest, 60000)
    ss, zzz = divmod(rest, 1000)
    return y, m, d, hh, nn, ss, zzz


def year_text(y):
    """Four digits for the years 0 to 9999, else the sign and at least four digits."""
    if 0 <= y <= 9999:
        return "%04d" % y
    return ("-" if y < 0 else "+") + "%04d" % abs(y)


def date_text(ms, separator="T"):
    y, m, d, hh, nn, ss, zzz = date_parts(ms)
    return "%s-%02d-%02d%s%02d:%02d:%02d.%03d" % (year_text(y), m, d, separator, hh, nn, ss, zzz)


# ---- JSON and array texts ----------------------------------------------------------------------

def json_escape(s):
    out = []
    for ch in s:
        c = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "/":
            out.append("\\/")
        elif c < 0x20:
            out.append({8: "\\b", 9: "\\t", 10: "\\n", 12: "\\f", 13: "\\r"}.get(c, "\\u%04X" % c))
        else:
            out.append(ch)
    return "".join(out)


def json_value(v):
    tag = v[0]
    if tag == "ejson":
        return v[1]
    if tag == "null":
        return "null"
    if tag in ("i32", "i64"):
        return str(v[1])
    if tag == "dbl":
        if v[1] != v[1]:
            return '"NaN"'
        if v[1] in (float("inf"), float("-inf")):
            return '"Infinity"' if v[1] > 0 else '"-Infinity"'
        return float_text(v[1])
    if tag == "date":
        return '"' + date_text(v[1]) + '"'
    if tag == "text":
        return '"' + json_escape(v[1]) + '"'
    if tag == "bool":
        return "true" if v[1] else "false"
    if tag == "doc":
        return json_doc(v[1])
    if tag == "array":
        return "[" + ",".join(json_value(i) for i in v[2]) + "]"
    if tag == "bytes":
        return "[" + ",".join(str(b) for b in v[1]) + "]"
    raise Unrenderable("JSON of " + tag)


def json_doc(members):
    return "{" + ",".join('"' + json_escape(k) + '":' + json_value(v) for k, v in members) + "}"


def member_order_texts(doc, limit):
    """The JSON texts of a document under every order of its members, at its own level and in
    the documents it holds directly (documents inside arrays are made afresh for every row, so
    they keep the source's order), the source's order first; None when there are more than
    `limit` orders."""
    def count(members):
        n = math.factorial(len(members))
        for _, v in members:
            if v[0] == "doc":
                n *= count(v[1])
        return n

    def texts(members):
        inner = [texts(v[1]) if v[0] == "doc" else [json_value(v)] for _, v in members]
        out = []
        for perm in itertools.permutations(range(len(members))):
            for choice in itertools.product(*(inner[k] for k in perm)):
                out.append("{" + ",".join('"' + json_escape(members[k][0]) + '":' + c
                                          for k, c in zip(perm, choice)) + "}")
        return out

    if count(doc[1]) > limit:
        return None
    first = json_doc(doc[1])
    return [first] + [t for t in dict.fromkeys(texts(doc[1])) if t != first]


def element_text(v):
    tag = v[0]
    if tag == "array":
        return array_text(v[2])
    if tag == "bytes":
        return "[" + ",".join(str(b) for b in v[1]) + "]"
    if tag == "null":
        return "#NULL"
    if tag == "date":
        return date_text(v[1], " ")
    if tag in ("i32", "i64"):
        return str(v[1])
    if tag == "dbl":
        return float_text(v[1])
    if tag == "bool":
        return "True" if v[1] else "False"
    if tag == "text":
        return '"' + v[1] + '"'
    raise Unrenderable("a document inside an array of mixed kinds")


def array_text(items):
    return "[" + ",".join(element_text(i) for i in items) + "]"


def cell_text(v):
    """The reader's cell text of a top-level value (None = the key is missing)."""
    if v is None:
        return "null"
    tag = v[0]
    if tag == "null":
        return "null"
    if tag in ("i32", "i64"):
        return str(v[1])
    if tag == "dbl":
        return float_text(v[1])
    if tag == "date":
        return date_text(v[1])
    if tag == "bool":
        return "true" if v[1] else "false"
    if tag == "text":
        return v[1]
    if tag == "doc":
        return json_doc(v[1])
    if tag == "array" and v[1] == "typed":
        return json_value(v)
    if tag == "array":
        if v[1] == "doc":
            return "[" + ",".join(json_doc(d[1]) for d in v[2]) + "]"
        return array_text(v[2])
    if tag == "bytes":
        return "[" + ",".join(str(b) for b in v[1]) + "]"
    raise Unrenderable(tag)


# ---- relaxed Extended JSON (embedded documents and arrays with TypedJson) ------------------------

def shortest_double_text(d):
    """The shortest text that reads back as d, fixed or scientific ("1e+16", "1.5e-07"),
    whichever is shorter (fixed on a tie)."""
    r = repr(d)
    sign = "-" if r.startswith("-") else ""
    r = r.lstrip("-")
    mant, exp = (r.split("e") + ["0"])[:2]
    digits = mant.replace(".", "")
    point = (mant.index(".") if "." in mant else len(mant)) + int(exp)
    stripped = digits.lstrip("0")
    point -= len(digits) - len(stripped)
    digits = stripped.rstrip("0")
    if not digits:
        return sign + "0"
    e = point - 1
    sci = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "e" + ("+" if e >= 0 else "-") + "%02d" % abs(e)
    if point <= 0:
        fixed = "0." + "0" * (-point) + digits
    elif point >= len(digits):
        fixed = digits + "0" * (point - len(digits))
    else:
        fixed = digits[:point] + "." + digits[point:]
    return sign + (fixed if len(fixed) <= len(sci) else sci)


def _q(text):
    return '"' + json_escape(text) + '"'


def _wrap(key, text):
    return '{"%s":%s}' % (key, _q(text))


def ejson_leaf(value):
    """The relaxed Extended JSON text of a decoded BSON value that is neither a document nor an
    array. Code with scope keeps its code only (the decoder drops the scope)."""
    tag = value[0]
    if tag == "double":
        d = value[1]
        if d != d:
            return _wrap("$numberDouble", "NaN")
        if d in (float("inf"), float("-inf")):
            return _wrap("$numberDouble", "Infinity" if d > 0 else "-Infinity")
        t = shortest_double_text(d)
        return t if ("." in t or "e" in t) else t + ".0"
    if tag == "string":
        return _q(text_of(value[1]))
    if tag == "symbol":
        return _wrap("$symbol", text_of(value[1]))
    if tag == "binary":
        sub, raw = value[1], value[2]
        if 9 < sub < 0x80:
            raise Undecodable("unknown binary subtype %d" % sub)
        if sub in (3, 4) and len(raw) != 16:
            raise Undecodable("UUID of %d bytes" % len(raw))
        if sub == 2:
            raw = raw[4:]
        return '{"$binary":{"base64":"%s","subType":"%02x"}}' % (base64.b64encode(raw).decode(), sub)
    if tag == "oid":
        return _wrap("$oid", value[1].hex())
    if tag == "bool":
        return "true" if value[1] else "false"
    if tag == "date":
        y = date_parts(value[1])[0]
        if 1970 <= y <= 9999:
            return _wrap("$date", date_text(value[1]) + "Z")
        return '{"$date":%s}' % _wrap("$numberLong", str(value[1]))
    if tag == "null":
        return "null"
    if tag == "undefined":
        return '{"$undefined":true}'
    if tag == "regex":
        return '{"$regularExpression":{"pattern":%s,"options":%s}}' % (_q(text_of(value[1])), _q(text_of(value[2])))
    if tag in ("code", "codews"):
        return _wrap("$code", text_of(value[1]))
    if tag == "dbpointer":
        return '{"$dbPointer":{"$ref":%s,"$id":%s}}' % (_q(text_of(value[1])), _wrap("$oid", value[2].hex()))
    if tag in ("int32", "int64"):
        return str(value[1])
    if tag == "timestamp":
        return '{"$timestamp":{"t":%d,"i":%d}}' % (value[1] >> 32, value[1] & 0xFFFFFFFF)
    if tag == "decimal128":
        return _wrap("$numberDecimal", decimal128_text(value[1]))
    if tag == "minkey":
        return '{"$minKey":1}'
    if tag == "maxkey":
        return '{"$maxKey":1}'
    raise Undecodable("element type %s" % tag)


def typed_variant(value):
    """A decoded BSON value as a variant whose scalars are their Extended JSON texts: json_value
    of it is the relaxed Extended JSON of the value."""
    tag = value[0]
    if tag == "doc":
        return ("doc", [(text_of(k), typed_variant(v)) for k, v in value[1]])
    if tag == "array":
        return ("array", "typed", [typed_variant(v) for v in value[1]])
    return ("ejson", ejson_leaf(value))


# ---- columns -----------------------------------------------------------------------------------

def utf16_units(s):
    data = s.encode("utf-16-le", "surrogatepass")
    return [data[i] | (data[i + 1] << 8) for i in range(0, len(data), 2)]


def column_hash(name):
    h = 0
    for c in utf16_units(name):
        h = (h * 129 + c + 0x9E370001) & 0xFFFFFFFF
    return h


def column_order(names):
    return sorted(names, key=lambda n: (-column_hash(n), utf16_units(n)))


def reader_columns(first_doc, include_id, document_order=False):
    """The reader's columns from the first document's keys."""
    names = []
    for k, _ in first_doc:
        if (include_id or k.lower() != "_id") and k not in names:
            names.append(k)
    return names if document_order else column_order(names)


def utf16_len(s):
    return len(s.encode("utf-16-le", "surrogatepass")) // 2
