"""How a source document becomes a row of cell texts, as the system defines it.

The steps, each written from the system's definition and not from the program:
  * what the BSON decoder accepts and what each element type becomes (a "variant");
  * the cell text of each variant, the array text and the compact JSON text of documents;
  * the reader's columns: the first document's top-level keys, ordered by the column-order hash.

Regional settings are those of the C locale: "." as decimal separator, ":" between the time
parts, dates as yyyy-mm-dd and times as hh:nn:ss.

Dates outside the years 1 to 9999 have no four-digit form; their texts are built with a year
marker that the caller turns into a pattern accepting the real year in extended form.
"""
import re
import struct

REGEX_PREFIX = "\ufff1bsonRegEx\ufff2"
CODE_PREFIX = "\ufff1bsonJavaScriptCode\ufff2"
YEAR_MARK = "\x00Y"      # followed by the year and "\x00"
NEGZERO_MARK = "\x00Z\x00"
MS_PER_DAY = 86400000


class Undecodable(Exception):
    """The program's BSON decoder refuses this document."""


WILD = "\x00W\x00"   # a value of a type the decoder is defined to refuse


class Unrenderable(Exception):
    """The reader cannot render this value as a cell."""


class Context:
    """Collects what decoding a document needed: lenient text decoding, values of types the
    decoder is defined to refuse (kept as "wild" values when allowed)."""

    def __init__(self, lenient, wild=False):
        self.lenient = lenient
        self.wild = wild
        self.used_lenient = False
        self.used_wild = False

    def beyond(self, what):
        if not self.wild:
            raise Undecodable(what)
        self.used_wild = True
        return ("wild", what)


def text_of(raw, ctx):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        if not ctx.lenient:
            raise Undecodable("invalid UTF-8")
        ctx.used_lenient = True
        return raw.decode("utf-8", "replace")


def guid_text(raw, subtype):
    if subtype == 3:  # GUID memory layout: three little-endian groups
        d1, d2, d3 = struct.unpack_from("<IHH", raw)
        rest = raw[8:]
        return "{%08X-%04X-%04X-%s-%s}" % (d1, d2, d3, rest[:2].hex().upper(), rest[2:].hex().upper())
    h = raw.hex().upper()  # RFC 4122 order
    return "{%s-%s-%s-%s-%s}" % (h[0:8], h[8:12], h[12:16], h[16:20], h[20:32])


def to_variant(value, ctx):
    """A decoded BSON value -> the variant the program holds, or Undecodable."""
    tag = value[0]
    if tag == "double":
        return ("dbl", value[1])
    if tag in ("string", "symbol"):
        return ("text", text_of(value[1], ctx))
    if tag == "doc":
        return ("doc", [(text_of(k, ctx), to_variant(v, ctx)) for k, v in value[1]])
    if tag == "array":
        items = [to_variant(v, ctx) for v in value[1]]
        return ("array", element_kind(items), items)
    if tag == "binary":
        sub, raw = value[1], value[2]
        if sub in (1, 5):
            return ctx.beyond("binary subtype %d is not implemented" % sub)
        if 6 < sub < 10 or sub >= 0x80:
            return ctx.beyond("unknown binary subtype %d" % sub)
        if sub > 6:
            raise Undecodable("unknown binary subtype %d" % sub)
        if sub in (3, 4):
            if len(raw) != 16:
                raise Undecodable("UUID of %d bytes" % len(raw))
            return ("text", guid_text(raw, sub))
        return ("bytes", raw)
    if tag == "oid":
        return ("text", 'ObjectID("%s")' % value[1].hex())
    if tag == "bool":
        return ("bool", value[1] != 0)
    if tag == "date":
        return ("date", value[1])
    if tag == "null":
        return ("null",)
    if tag == "regex":
        return ("text", REGEX_PREFIX + "/" + text_of(value[1], ctx) + "/" + text_of(value[2], ctx))
    if tag == "code":
        return ("text", CODE_PREFIX + text_of(value[1], ctx))
    if tag == "int32":
        return ("i32", value[1])
    if tag == "timestamp":
        return ("i64", struct.unpack("<q", struct.pack("<Q", value[1]))[0])
    if tag == "int64":
        return ("i64", value[1])
    if tag in ("decimal128", "minkey", "maxkey", "undefined", "codews", "dbpointer"):
        return ctx.beyond("element type %s" % tag)
    raise Undecodable("element type %s" % tag)


def document_variants(elements, lenient):
    """A decoded document -> ([(key, variant)], context); raises Undecodable. When lenient,
    texts with invalid UTF-8 are decoded with replacement characters and values of types the
    decoder is defined to refuse become "wild" values."""
    ctx = Context(lenient, wild=lenient)
    doc = [(text_of(k, ctx), to_variant(v, ctx)) for k, v in elements]
    return doc, ctx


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
        return NEGZERO_MARK if str(d).startswith("-") else "0"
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
    return "%04d" % y if 1 <= y <= 9999 else YEAR_MARK + str(y) + "\x00"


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
    if tag == "wild":
        return WILD
    if tag == "null":
        return "null"
    if tag in ("i32", "i64"):
        return str(v[1])
    if tag == "dbl":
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


def element_text(v):
    tag = v[0]
    if tag == "wild":
        return WILD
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
    if tag == "wild":
        return WILD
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
    if tag == "array":
        if v[1] == "doc":
            return "[" + ",".join(json_doc(d[1]) for d in v[2]) + "]"
        return array_text(v[2])
    if tag == "bytes":
        return "[" + ",".join(str(b) for b in v[1]) + "]"
    raise Unrenderable(tag)


def is_plain(text):
    return "\x00" not in text


def is_wild(text):
    return WILD in text


def text_pattern(text):
    """A template text with year or negative-zero markers -> a compiled full-match pattern."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith(YEAR_MARK, i):
            end = text.index("\x00", i + 2)
            y = int(text[i + 2:end])
            if y > 9999:
                out.append(r"\+?0*%d" % y)
            elif y == 0:
                out.append(r"[+-]?0{4,}")
            else:
                out.append(r"-0*%d" % -y)
            i = end + 1
        elif text.startswith(NEGZERO_MARK, i):
            out.append("-?0")
            i += len(NEGZERO_MARK)
        else:
            out.append(re.escape(text[i]))
            i += 1
    return re.compile("".join(out), re.S)


def plain(text):
    """A template text where every marker takes its most likely form (for messages)."""
    text = text.replace(NEGZERO_MARK, "0")
    return re.sub("\x00Y(-?\\d+)\x00", lambda m: ("+" if int(m.group(1)) > 9999 else "") + m.group(1), text)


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


def reader_columns(first_doc, include_id):
    """The reader's columns from the first document's keys."""
    names = [k for k, _ in first_doc if include_id or k.lower() != "_id"]
    return column_order(names)


def utf16_len(s):
    return len(s.encode("utf-16-le", "surrogatepass")) // 2
