"""Number texts for numeric target columns: the written form detected once per column from the
first value (hexadecimal, told by a text's own letters, excepted), the text normalised by that
form (binding context "DB", decimal point "."), and the integer, floating-point and boolean
readings of the result."""
import re

from texts import trim, unquote

NETHERLANDS, BOOLEAN, HEX, DOLLAR, NUMBERINT, NUMBERLONG, NORMAL = (
    "nfNethedland", "nfBoolean", "nfHex", "nfDollar", "nfNumberInt", "nfNumberLong", "nfNormal")
TRUE_WORDS = {"true", "y", "yes", "是"}
BOOL_WORDS = TRUE_WORDS | {"false", "n", "no", "否"}


EXPONENT_RX = re.compile(r"[0-9]+E[0-9]+\Z")   # a number's exponent form, never hexadecimal


def detect_format(t):
    if t.endswith("-"):
        return NETHERLANDS
    if "," in t:
        before, after = t.split(",", 1)
        if len(after) == 3 and before == "0":
            return NETHERLANDS
        if after and len(after) != 3 and "," not in after:
            return NETHERLANDS
    if trim(t).lower() in BOOL_WORDS:
        return BOOLEAN
    if t and all(c in "0123456789ABCDEF" for c in t) and any(c in "ABCDEF" for c in t) and not EXPONENT_RX.match(t):
        return HEX
    s = trim(t)
    if s.startswith("$") or s.startswith("US$"):
        return DOLLAR
    if s.startswith("NumberInt"):
        return NUMBERINT
    if s.startswith("NumberLong"):
        return NUMBERLONG
    return NORMAL


def normalize(t, fmt):
    """The text bound for a numeric column ("DB" context, decimal separator ".")."""
    if fmt == NETHERLANDS:
        if t.endswith("-"):
            t = "-" + t[:t.index("-")]
        t = t.replace(".", "").replace(",", ".")
    elif fmt == BOOLEAN:
        t = "1" if trim(t).lower() in TRUE_WORDS else "0"
    elif fmt == HEX:
        if len(t) > 16:
            raise ValueError("'%s' is not a valid integer value" % t)
        v = int(t, 16)
        if v >= 1 << 63:
            v -= 1 << 64
        t = str(v)
    elif fmt == DOLLAR:
        t = t[t.find("$") + 1:]   # a text without "$" (the form was fixed by another) is kept
    elif fmt in (NUMBERINT, NUMBERLONG):
        word = "NumberInt(" if fmt == NUMBERINT else "NumberLong("
        i = t.find(word)
        t = t[i + len(word):] if i >= 0 else ""
        if t.endswith(")"):
            t = t[:-1]
    else:
        t = t.replace(",", "")
    t = unquote(t, "'")
    t = unquote(t, '"')
    return trim(t)


INT_RX = re.compile(r"[+]?-?\d+\Z", re.ASCII)
FLOAT_RX = re.compile(r"[+]?-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z", re.ASCII)


def to_int32(v):
    t = trim(v)
    if INT_RX.match(t):
        n = int(t.lstrip("+"))
        if -2**31 <= n < 2**31:
            return n
    raise ValueError("'%s' is not a valid integer value" % v)


def to_int64(v):
    t = trim(v)
    if INT_RX.match(t):
        n = int(t.lstrip("+"))
        if -2**63 <= n < 2**63:
            return n
    return None


def to_float(v):
    t = trim(v)
    m = FLOAT_RX.match(t)
    if m:
        d = float(t.lstrip("+"))
        out_of_range = d in (float("inf"), float("-inf")) or (d == 0 and any(c in "123456789" for c in m.group(1)))
        if not out_of_range:
            return d
    raise ValueError("'%s' is not a valid floating point value" % v)


def to_boolean(v):
    t = trim(v).lower()
    if t == "true":
        return True
    if t == "false":
        return False
    try:
        return to_float(t) != 0.0
    except ValueError:
        return False


def inside_brackets(t):
    if "(" not in t:
        return t
    open_ = t.index("(")
    close = t.find(")", open_)
    return t[open_ + 1:] if close < 0 else t[open_ + 1:close]


def is_empty_number(t):
    return t in ("", "-", "--") or t.upper() == "N/A"
