"""Seeded generator of source collections for the differential conversion test.

Each collection is a list of raw BSON documents built with bson_codec. Fields follow profiles
(sparse and late fields, one field with several types, nested documents and arrays, odd keys,
numbers at their limits, dates at and beyond the year limits, binary and UUIDs, regexes, long
texts, nulls). Values that some rows cannot be converted with (dates beyond the years the
decoder takes, arrays that mix documents with other kinds) only appear from the 11th document
on, so that the first ten documents, which the program samples, mostly stay convertible.
Documents that a real server refuses to store are produced only for collections served by the
scripted fake server.
"""
import struct

import bson_codec

MISSING = object()

INT32S = [0, 1, -1, 42, 7, 2147483647, -2147483648, 123456789, -99999, 1000000]
INT64S = [2 ** 53 + 1, 2 ** 63 - 1, -2 ** 63, 5, -12, 4294967296, 1234567890123, 9007199254740993,
          -9007199254740995, 3]
DOUBLES = [1e15, 3e20, 5e-324, -0.0, 1.5, 0.1, 123.456, 1e-5, 2.5e-7, -1e300, 1.7976931348623157e308,
           12345678901234567.0, 0.30000000000000004, 100.0, -2.75, 1e14, 99999999999999.9, 2.0 ** 53,
           1e-4, 0.5, 6.02214076e23, -1234.5678]
TEXTS = ["Ann", "Bo Berg", "", " ", "Oslo", "Zürich", "ключ", "名前", "emoji 😀", 'quote "x"', "it's",
         "a,b", "tab\there", "line\r\nbreak", "back\\slash", "slash/ok", "N/A", "null", "(null)", "-",
         "42", "-7", "3.25", "007", "true", "yes", "1A", "0,5", "$3.50", "NumberLong(99)",
         "2020-05-17 10:30:45", "5/17/2020", "\u0001ctl", "Mixed Case", "semi;colon", "pipe|bar",
         "x" * 40, "Ünïcödé ✓", "[1,2]", "{\"a\":1}"]
DAY = 86400000


def ms_of(y, mo, d, h=0, mi=0, s=0, ms=0):
    """Proleptic Gregorian date -> milliseconds since 1970-01-01 (any year)."""
    y2 = y - (1 if mo <= 2 else 0)
    era = y2 // 400  # floor division: also right for negative years
    yoe = y2 - era * 400
    doy = (153 * (mo + (-3 if mo > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    days = era * 146097 + doe - 719468
    return days * DAY + ((h * 60 + mi) * 60 + s) * 1000 + ms


DATES = [ms_of(2020, 5, 6, 13, 45, 7, 123), ms_of(1969, 12, 31, 23, 59, 59, 999), ms_of(1899, 12, 29, 6, 0, 0),
         ms_of(1899, 12, 30, 12, 0, 0), ms_of(1, 1, 1), ms_of(9999, 12, 31, 23, 59, 59, 999),
         ms_of(1500, 6, 15, 1, 2, 3, 4), 0, ms_of(2038, 1, 19, 3, 14, 7), ms_of(1900, 1, 1),
         ms_of(2024, 2, 29, 23, 0, 0, 500), ms_of(1000, 3, 1)]
EXTREME_DATES = [ms_of(10000, 1, 1), ms_of(0, 6, 1), ms_of(-1, 1, 1, 12), ms_of(275760, 9, 13), ms_of(-5000, 3, 3)]


def s(text):
    return ("string", text)


def i32(n):
    return ("int32", n)


def i64(n):
    return ("int64", n)


def dbl(x):
    return ("double", x)


def doc(*pairs):
    return ("doc", list(pairs))


def arr(*items):
    return ("array", list(items))


class Values:
    """Random values of each profile."""

    def __init__(self, rng, nested_arrays=False, lacks=frozenset()):
        self.rng = rng
        self.nested_arrays = nested_arrays  # the real test server refuses arrays in arrays
        self.lacks = lacks                  # features the source server lacks (see LACKS)
        self.oid_counter = rng.randrange(1 << 20)

    def oid(self):
        self.oid_counter += 1
        return ("oid", struct.pack(">I", 0x64B00000 + self.rng.randrange(16)) + b"\x00" * 4 +
                struct.pack(">I", self.oid_counter))

    def int32(self):
        return i32(self.rng.choice(INT32S) if self.rng.random() < 0.5 else self.rng.randint(-1000, 100000))

    def int64(self):
        return i64(self.rng.choice(INT64S))

    def double(self):
        return dbl(self.rng.choice(DOUBLES) if self.rng.random() < 0.6 else round(self.rng.uniform(-1e4, 1e4), 3))

    def number(self):
        return self.rng.choice([self.int32, self.int64, self.double])()

    def text(self):
        r = self.rng.random()
        if r < 0.08:
            return s("long " + "".join(self.rng.choice("abcdefgh ijk") for _ in range(self.rng.randint(240, 320))))
        return s(self.rng.choice(TEXTS))

    def word(self):
        return s(self.rng.choice(["Ann", "Bo", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal"]) + str(self.rng.randint(1, 99)))

    def date(self, extreme=False):
        if extreme and self.rng.random() < 0.3:
            return ("date", self.rng.choice(EXTREME_DATES))
        if self.rng.random() < 0.5:
            return ("date", self.rng.choice(DATES))
        return ("date", ms_of(self.rng.randint(1950, 2030), self.rng.randint(1, 12), self.rng.randint(1, 28),
                              self.rng.randint(0, 23), self.rng.randint(0, 59), self.rng.randint(0, 59),
                              self.rng.randint(0, 999)))

    def boolean(self):
        return ("bool", self.rng.randint(0, 1))

    def uuid(self):
        return ("binary", self.rng.choice([3, 4]), bytes(self.rng.randrange(256) for _ in range(16)))

    def binary(self):
        subtype = self.rng.choice([0, 0, 6])
        if subtype == 6 and "binary subtype 6" in self.lacks:
            subtype = 0
        return ("binary", subtype, bytes(self.rng.randrange(256) for _ in range(self.rng.randint(0, 6))))

    def regex(self):
        return ("regex", *self.rng.choice([("ab", "i"), ("^x.*y$", ""), ("a/b", "m"), ("[0-9]+", "ix")]))

    def timestamp(self):
        return ("timestamp", (self.rng.randint(1, 2 ** 31) << 32) | self.rng.randint(0, 50))

    def nested(self, depth=0):
        pairs = [("a", self.int32()), ("b", self.text()), ("c", self.double())]
        r = self.rng.random()
        if r < 0.3:
            pairs.append(("d", self.date()))
        if self.rng.random() < 0.3:
            pairs.append(("e", arr(self.int32(), self.text(), ("null",))))
        if self.rng.random() < 0.3:
            pairs.append(("f", ("null",)))
        if self.rng.random() < 0.2:
            pairs.append(("g", self.oid()))
        if self.rng.random() < 0.2:
            pairs.append(("", self.boolean()))
        if self.rng.random() < 0.2:
            pairs.append(("h/i", self.binary()))
        if self.rng.random() < 0.2:
            pairs.append(("u", self.uuid()))
        if depth < 2 and self.rng.random() < 0.3:
            pairs.append(("inner", self.nested(depth + 1)))
        self.rng.shuffle(pairs)
        return doc(*pairs)

    def array(self, extreme=False):
        r = self.rng.random()
        if extreme and r < 0.25:
            spoilt = [arr(i32(1), self.nested()), arr(self.nested(), ("null",)), arr(s("x"), self.nested())]
            if self.nested_arrays:
                spoilt.append(arr(arr(self.nested())))
            return self.rng.choice(spoilt)
        choices = [
            lambda: arr(*[self.int32() for _ in range(self.rng.randint(1, 4))]),
            lambda: arr(*[self.word() for _ in range(self.rng.randint(1, 3))]),
            lambda: arr(),
            lambda: arr(*[self.nested() for _ in range(self.rng.randint(1, 3))]),
            lambda: arr(self.int32(), self.text(), ("null",), self.double()),
            lambda: arr(arr(self.int32(), self.int32()), arr(self.int32())) if self.nested_arrays else arr(),
            lambda: arr(self.boolean(), self.boolean()),
            lambda: arr(self.date(), self.date()),
            lambda: arr(self.double(), self.int64()),
            lambda: arr(("null",)),
            lambda: arr(self.binary(), self.int32()),
            lambda: arr(self.oid(), self.uuid(), self.regex()),
        ]
        return self.rng.choice(choices)()

    def poly(self, extreme=False):
        return self.rng.choice([self.int32, self.int64, self.double, self.text, lambda: self.date(extreme),
                                self.boolean, lambda: ("null",), self.nested, lambda: self.array(extreme),
                                self.oid])()


# What a test server cannot store, by server name, with the reason; values that would need it
# are generated otherwise for that server.
LACKS = {
    "mongo-java-server": {"binary subtype 6": "its decoder does not know binary subtype 6 and drops the connection"},
}

PROFILES = ["int32", "int64", "double", "number", "text", "word", "date", "boolean", "uuid", "binary",
            "regex", "timestamp", "nested", "array", "poly", "oid", "longtext", "null"]
PLAIN_KEYS = ["name", "age", "city", "score", "when", "tags", "meta", "flag", "price", "qty", "note",
              "kind", "ref", "uid", "blob", "rx", "ts", "amount", "total", "level", "code", "x1", "y2"]
ODD_KEYS = ["", "ключ", "名前", "x y", "x-y", "q'r", "price$", "é", "Mixed Case", "a(b)", "Z"]
COLLECTION_NAMES = ["people", "sales.2020", "x y", "a-b", "o'c", "p(q", "r[s", "ünï", "audit.findings",
                    "Mixed Case", "café.menu", "orders", "events", "data.findall", "t-1 (copy)", "log.2024.find"]


class Field:
    def __init__(self, key, profile, presence, late):
        self.key = key
        self.profile = profile
        self.presence = presence  # probability of being present
        self.late = late          # absent from the first document

    def value(self, values, extreme):
        p = self.profile
        if p == "int32":
            return values.int32()
        if p == "int64":
            return values.int64()
        if p == "double":
            return values.double()
        if p == "number":
            return values.number()
        if p == "text":
            return values.text()
        if p == "word":
            return values.word()
        if p == "longtext":
            return s("".join(values.rng.choice("lorem ipsum dolor ") for _ in range(values.rng.randint(200, 300))))
        if p == "date":
            return values.date(extreme)
        if p == "boolean":
            return values.boolean()
        if p == "uuid":
            return values.uuid()
        if p == "binary":
            return values.binary()
        if p == "regex":
            return values.regex()
        if p == "timestamp":
            return values.timestamp()
        if p == "nested":
            return values.nested()
        if p == "array":
            return values.array(extreme)
        if p == "poly":
            return values.poly(extreme)
        if p == "oid":
            return values.oid()
        if p == "null":
            return ("null",) if values.rng.random() < 0.8 else values.word()
        raise ValueError(p)


class Shape:
    """The fields of one collection."""

    def __init__(self, rng, odd_keys=True, fields=None):
        self.rng = rng
        if fields is not None:
            self.fields = fields
            return
        count = rng.randint(3, 9)
        keys = rng.sample(PLAIN_KEYS, count)
        if odd_keys and rng.random() < 0.6:
            keys += rng.sample(ODD_KEYS, rng.randint(1, 2))
        self.fields = [Field("seq", "seq", 1.0, False)]
        for k in keys:
            profile = rng.choice(PROFILES)
            r = rng.random()
            presence, late = (1.0, False) if r < 0.55 else ((rng.uniform(0.4, 0.9), False) if r < 0.85 else (0.7, True))
            self.fields.append(Field(k, profile, presence, late))


def make_docs(rng, shape, count, id_kind=None, extremes=True, start=0, nested_arrays=False, lacks=frozenset()):
    """count documents of the shape, each with _id first and a unique "seq"."""
    values = Values(rng, nested_arrays, lacks)
    id_kind = id_kind or rng.choice(["oid", "oid", "int", "text"])
    docs = []
    for n in range(count):
        seq = start + n
        if id_kind == "oid":
            _id = values.oid()
        elif id_kind == "int":
            _id = i32(seq)
        else:
            _id = s("id-%05d" % seq)
        pairs = [("_id", _id)]
        extreme = extremes and n >= 10
        for f in shape.fields:
            if f.profile == "seq":
                pairs.append(("seq", i32(seq)))
                continue
            if f.late and n == 0:
                continue
            if n > 0 and rng.random() > f.presence:
                continue
            pairs.append((f.key, f.value(values, extreme)))
        docs.append(pairs)
    return docs


# ---- embedded documents for flattening ---------------------------------------------------------

EMBEDDED_KEYS = ["address", "geo", "profile", "dims"]


def embedded_doc(values, level, late):
    """An embedded document whose fields recur from document to document, some of them
    documents again (to three levels, some empty), some of them of another kind here and
    there."""
    rng = values.rng
    pairs = []
    if rng.random() < 0.85:
        pairs.append(("street", values.text() if rng.random() < 0.9 else i32(7)))
    if rng.random() < 0.8:
        pairs.append(("zip", values.int32() if rng.random() < 0.85 else ("null",)))
    if rng.random() < 0.5:
        pairs.append(("when", values.date()))
    if rng.random() < 0.3:
        pairs.append(("tags", values.array()))
    if late:
        # Only in documents after the sample rows: typed by the scan's kinds in a new table.
        pairs.append(("late", values.int64() if rng.random() < 0.5 else values.int32()))
    if level < 3:
        r = rng.random()
        if r < 0.6:
            pairs.append(("inner", embedded_doc(values, level + 1, False)))
        elif r < 0.7:
            pairs.append(("inner", doc()))
        elif r < 0.8:
            pairs.append(("inner", rng.choice([values.word(), ("null",), values.double()])))
    rng.shuffle(pairs)
    return doc(*pairs)


def add_embedded(rng, docs, dotted_keys=False, lacks=frozenset()):
    """Adds fields holding embedded documents to the documents (_id stays first, maybe a
    document itself): in most
    documents a document, in some null, a scalar or an empty document, in a few absent. With
    dotted_keys a top-level key may also spell a path ("address.zip")."""
    values = Values(rng, lacks=lacks)
    keys = rng.sample(EMBEDDED_KEYS, rng.randint(1, 3))
    # An _id that is a document itself: hidden whole, or split like any other field.
    document_id = rng.random() < 0.25
    for n, pairs in enumerate(docs):
        if document_id and pairs and pairs[0][0] == "_id":
            pairs[0] = ("_id", doc(("n", i32(n)), ("at", values.word())))
        for key in keys:
            r = rng.random()
            if n > 0 and r < 0.08:
                continue
            if r < 0.16:
                v = rng.choice([values.word(), values.int32()])
            elif r < 0.22:
                v = ("null",)
            elif r < 0.27:
                v = doc()
            else:
                v = embedded_doc(values, 2, n >= 12 and rng.random() < 0.5)
            pairs.insert(rng.randint(1, len(pairs)), (key, v))
        if dotted_keys and rng.random() < 0.15:
            pairs.insert(rng.randint(1, len(pairs)), (keys[0] + ".zip", values.word()))


# ---- documents a real server refuses ---------------------------------------------------------

def undecodable_value(rng):
    """A value that makes the whole document undecodable: invalid UTF-8, a UUID of the wrong
    length, a binary subtype between 10 and 127."""
    return rng.choice([
        ("binary", 4, b"\x01\x02\x03"), ("binary", 3, bytes(17)), ("binary", 0x20, b"zz"),
        ("string", b"bad \xff\xfe utf8"), ("string", b"cut \xe2\x82"), ("binary", 2, b"\x09\x00\x00\x00ab"),
    ])


def decimal128(sign, coefficient, exponent):
    """The IEEE 754 decimal128 bytes (binary integer significand) of sign, coefficient, exponent."""
    high = (sign << 63) | ((exponent + 6176) << 49) | (coefficient >> 64)
    return struct.pack("<QQ", coefficient & (2 ** 64 - 1), high)


def rare_value(rng):
    """A value of a rarer type that carries data: Decimal128 (also raw bit patterns), MinKey,
    MaxKey, undefined, other binary subtypes, code with scope, DBPointer."""
    return rng.choice([
        ("decimal128", bytes(rng.randrange(256) for _ in range(16))),
        ("decimal128", decimal128(rng.randint(0, 1), rng.choice([0, 5, 15, 12345678901234567890123, 10 ** 34 - 1]),
                                  rng.choice([0, -1, -3, -40, 2, 30, -6176, 6111]))),
        ("decimal128", struct.pack("<QQ", 0, rng.choice([0x7C00000000000000, 0x7800000000000000,
                                                        0xF800000000000000, 0x6000000000000000]))),
        ("minkey",), ("maxkey",), ("undefined",),
        ("binary", 1, b"abc"), ("binary", 5, b"\x00" * 16), ("binary", 0x80, b"zz"), ("binary", 7, b"q"),
        ("binary", 2, b"\x02\x00\x00\x00xy"), ("binary", 9, b""),
        ("codews", b"x=1", [(b"x", ("int32", 1))]), ("dbpointer", b"db.c", bytes(range(12))),
    ])


def accepted_value(rng):
    """Values the real test server refuses but the program's decoder accepts."""
    return rng.choice([("symbol", b"sym"), ("code", b"function(){}"), ("double", -0.0)])


def encode(pairs):
    return bson_codec.encode_doc(pairs)


# ---- arrays for child tables -------------------------------------------------------------------

ARRAY_KEYS = ["items", "lines", "readings", "parts", "Steps"]
ARRAY_FORMS = ["documents", "documents", "documents", "ints", "words", "doubles", "numbers", "mixed", "dates"]


def element_doc(values, late):
    """An element document: fields that vary from element to element, an embedded document
    (documents again inside, or another kind here and there), and, in late documents, fields the
    first ten documents never show and values of another kind."""
    rng = values.rng
    pairs = []
    if rng.random() < 0.9:
        pairs.append(("sku", values.word()))
    if rng.random() < 0.75:
        pairs.append(("qty", values.int32() if not (late and rng.random() < 0.1) else s("many")))
    if rng.random() < 0.6:
        pairs.append(("price", values.double() if rng.random() < 0.7 else values.int32()))
    if rng.random() < 0.3:
        pairs.append(("when", values.date()))
    if rng.random() < 0.25:
        pairs.append(("ok", values.boolean()))
    if rng.random() < 0.2:
        pairs.append(("x y", values.text()))
    if rng.random() < 0.25:
        pairs.append(("codes", arr(*[values.int32() for _ in range(rng.randint(0, 3))])))
    if rng.random() < 0.4:
        r = rng.random()
        if r < 0.75:
            inner = [("w", values.int32()), ("unit", values.word())]
            if rng.random() < 0.5:
                inner.append(("dims", doc(("h", values.double()), ("d", values.int32()))))
            pack = doc(*inner)
        elif r < 0.85:
            pack = doc()
        else:
            pack = rng.choice([values.word(), ("null",)])
        pairs.append(("pack", pack))
    if late and rng.random() < 0.3:
        pairs.append((rng.choice(["extra", "Late Field", "note"]), values.word()))
    if rng.random() < 0.3:
        rng.shuffle(pairs)
    return doc(*pairs)


def array_value(values, form, late):
    """An array of one form; late documents bring stray kinds (a text among numbers, a whole
    number beyond 2^53 among doubles)."""
    rng = values.rng
    n = rng.choice([0, 1, 1, 2, 3, 4, 6])
    items = []
    for _ in range(n):
        r = rng.random()
        if r < 0.06:
            items.append(("null",))
            continue
        if late and r < 0.1:
            items.append(rng.choice([values.word(), i64(2 ** 53 + 1), values.boolean()]))
            continue
        if form == "documents":
            items.append(element_doc(values, late) if rng.random() < 0.98 else values.int32())
        elif form == "ints":
            items.append(values.int32() if rng.random() < 0.8 else values.int64())
        elif form == "words":
            items.append(values.word())
        elif form == "doubles":
            items.append(values.double())
        elif form == "numbers":
            items.append(values.number())
        elif form == "dates":
            items.append(values.date())
        else:
            items.append(rng.choice([values.int32, values.text, values.double, values.boolean,
                                     lambda: element_doc(values, late), values.oid, values.binary,
                                     lambda: arr(values.int32(), values.int32()) if values.nested_arrays else ("null",)])())
    return arr(*items)


def add_arrays(rng, docs, nested_arrays=False, lacks=frozenset()):
    """Adds one to three array fields to the documents (_id stays first): each of one form
    (documents with varying fields, whole numbers, words, doubles, numbers, dates, a mix), in
    most documents an array (some empty), in some null, a scalar or absent; some fields first
    hold an array after the tenth document (absent or a scalar before). With nested_arrays (the
    scripted server) also arrays inside arrays and documents without an _id."""
    values = Values(rng, nested_arrays, lacks)
    keys = rng.sample(ARRAY_KEYS, rng.randint(1, 3))
    if nested_arrays:
        # The scripted server also serves documents without an _id (their child rows have none).
        for n, pairs in enumerate(docs):
            if n > 0 and pairs and pairs[0][0] == "_id" and rng.random() < 0.05:
                del pairs[0]
    plans = {k: (rng.choice(ARRAY_FORMS), rng.choice([None, None, None, "absent", "scalar"])) for k in keys}
    for n, pairs in enumerate(docs):
        for key in keys:
            form, late_start = plans[key]
            r = rng.random()
            if late_start is not None and n < 11:
                if late_start == "absent":
                    continue
                v = values.int32()
            elif n > 0 and r < 0.06:
                continue
            elif r < 0.1:
                v = ("null",)
            elif r < 0.15:
                v = rng.choice([values.word(), values.int32(), doc(("sku", values.word()))])
            else:
                v = array_value(values, form, n >= 10)
            pairs.insert(rng.randint(1, len(pairs)), (key, v))
