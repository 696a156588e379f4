"""The oracle: what a conversion must store, cell by cell, written from the system's definition.

Given the source documents (as the server delivers them), the session's choices and the target
table's declared column types, it predicts for every source row either the stored value and
storage class of each cell (one or more acceptable forms), or that the row is rejected (must or
may be). Typed values go through SQLite's own column affinity, applied by a scratch in-memory
database, so that what a declared type does to a bound value is SQLite's answer.

Rules that differ from the older definition, as the conversion faults list mends them:
  * numbers that come from numeric source values are bound as numbers (never re-read as text,
    never as hexadecimal): a double as the number its 15-digit text names, NaN as NULL;
  * a text cell is read as hexadecimal only when it has hexadecimal letters itself;
  * whole 64-bit numbers sample as integers (columns typed integer or bigint);
  * every chosen column is read by name from every document; a name a document lacks reads
    "null" (stored as NULL);
  * dates outside the years 1 to 9999 show the real year in extended form;
  * UUIDs of subtype 4 read in RFC 4122 order;
  * a document the decoder refuses (see render) is one rejected row, its line in the
    rejected-row file "Row N: <reason>" and empty cells;
  * an empty load type inserts without emptying the table.
"""
import json
import math
import sqlite3
import sys

import bson_codec
import date_formats
import number_format as nf
import render

NUMERIC_SOURCES = ("i32", "i64", "dbl")
# The number form of a column that a document text fixed under a member order not known.
UNKNOWN_FORM = "unknown"


# ---- source documents --------------------------------------------------------------------------

class SourceDoc:
    """One document of a cursor: its raw elements and what the program's decoder makes of it."""

    def __init__(self, position, raw):
        self.position = position  # 1-based position in the cursor
        self.raw = raw
        self.elements = bson_codec.decode_doc(raw)
        self.error = None
        self.variants = None
        try:
            self.variants = render.document_variants(self.elements)
        except render.Undecodable as e:
            self.error = str(e)
        self.flat = None       # flattened: [(name, variant)] (None: the top-level variants)
        self.flat_raw = None   # flattened: [(name, raw value)]
        self.flat_pick = None  # flattened: {name: index of the field a column of that name reads}

    @property
    def must_reject(self):
        return self.variants is None

    def flatten(self, depth, include_id):
        keyed = []
        self.flat_raw = flat_fields(self.elements, depth, include_id, keyed)
        # Of fields that give one name, a column reads the one whose key at the highest level
        # is the longest (then the next level's, and so on), whatever their order.
        self.flat_pick = {}
        for i, (name, keys) in enumerate(keyed):
            j = self.flat_pick.get(name)
            if j is None or [-len(k) for k in keys] < [-len(k) for k in keyed[j][1]]:
                self.flat_pick[name] = i
        if self.variants is not None:
            self.flat = [(k, render.to_variant(v)) for k, v in self.flat_raw]

    def fields(self):
        """The fields columns are read from: the top-level ones, or the flattened ones."""
        return self.flat if self.flat is not None else self.variants

    def value(self, name):
        if self.flat is not None:
            i = self.flat_pick.get(name)
            return None if i is None else self.flat[i][1]
        for k, v in self.fields():
            if k == name:
                return v
        return None

    def typed_value(self, name):
        """With TypedJson: an embedded document or array as its Extended JSON variant (see
        render.typed_variant); any other value as value() gives it."""
        v = self.value(name)
        if v is None or v[0] not in ("doc", "array"):
            return v
        if self.flat_raw is not None:
            return render.typed_variant(self.flat_raw[self.flat_pick[name]][1])
        else:
            raws = [(render.text_of(k), raw) for k, raw in self.elements]
        for k, raw in raws:
            if k == name:
                return render.typed_variant(raw)
        return v


def is_id_key(key):
    return len(key) == 3 and key[0] == "_" and key[1] in "iI" and key[2] in "dD"


def splits(value, level, depth):
    """Whether a value at a path of `level` keys is replaced by its own fields."""
    return value[0] == "doc" and len(value[1]) > 0 and level <= depth


def flat_fields(elements, depth, include_id, keyed=None):
    """A document's fields, flattened to `depth` levels: [(path, raw value)] in document order;
    a top-level _id is left out whole unless it is included. `keyed`, when given, receives
    (path, [key at each level]) for each of them."""
    out = []

    def walk(elems, prefix, level, keys):
        for k, v in elems:
            name = key_text(k)
            if level == 1 and not include_id and is_id_key(name):
                continue
            if splits(v, level, depth):
                walk(v[1], prefix + name + ".", level + 1, keys + [name])
            else:
                out.append((prefix + name, v))
                if keyed is not None:
                    keyed.append((prefix + name, keys + [name]))
    walk(elements, "", 1, [])
    return out


def seq_of(doc):
    v = bson_codec.get(doc.elements, "seq")
    return v[1] if v is not None and v[0] in ("int32", "int64") else None


# ---- what SQLite does with a bound value -------------------------------------------------------

class Affinity:
    """Stores a value into a scratch column of a declared type and reads back value and class."""

    def __init__(self):
        self.db = sqlite3.connect(":memory:")
        self.tables = {}
        self.cache = {}

    def store(self, declared, value):
        key = (declared.lower(), type(value).__name__, repr(value))
        hit = self.cache.get(key)
        if hit is not None:
            return hit
        table = self.tables.get(declared.lower())
        if table is None:
            table = "t%d" % len(self.tables)
            self.db.execute("create table %s (c %s)" % (table, declared))
            self.tables[declared.lower()] = table
        if isinstance(value, bool):
            value = int(value)
        self.db.execute("delete from %s" % table)
        self.db.execute("insert into %s values (?)" % table, (value,))
        stored = self.db.execute("select c from %s" % table).fetchone()[0]
        self.cache[key] = stored
        return stored


AFFINITY = Affinity()


def _json(text):
    """JSON text -> nested lists with objects as their members sorted by name, numbers as
    written; None when it is not JSON."""
    def obj(pairs):
        return ("object", sorted(pairs, key=lambda kv: kv[0]))

    def number(t):
        return "0" if t == "-0" else t
    try:
        return json.loads(text, object_pairs_hook=obj, parse_float=number,
                          parse_int=number, strict=False)
    except ValueError:
        return None


def _json_equal(expected, actual):
    if isinstance(expected, tuple):
        return (isinstance(actual, tuple) and len(expected[1]) == len(actual[1]) and
                all(ek == ak and _json_equal(ev, av) for (ek, ev), (ak, av) in zip(expected[1], actual[1])))
    if isinstance(expected, list):
        return (isinstance(actual, list) and len(expected) == len(actual) and
                all(_json_equal(e, a) for e, a in zip(expected, actual)))
    return expected == actual


class Alt:
    """One acceptable stored cell: an exact value, a text pattern, or anything at all.

    A document's JSON text may list its members in another order: a reader that loads every
    document into one reused object keeps the order in which member names were first met, so
    the texts are compared as JSON with the members of each object taken by name."""

    def __init__(self, value=None, pattern=None, label=None, anything=False, json_template=None):
        self.value = value
        self.pattern = pattern
        self.label = label
        self.anything = anything
        self.json_template = json_template

    def matches(self, actual):
        if self.anything:
            return True
        if self.json_template is not None and isinstance(actual, str):
            if actual == self.value:
                return True
            expected = _json(self.json_template)
            return expected is not None and _json_equal(expected, _json(actual))
        if self.pattern is not None:
            return isinstance(actual, str) and self.pattern.fullmatch(actual) is not None
        if self.value is None or actual is None:
            return self.value is None and actual is None
        if type(self.value) is not type(actual):
            return False
        if isinstance(actual, float) and actual != actual:
            return self.value != self.value
        return self.value == actual

    def show(self):
        if self.label is not None:
            return self.label
        return show_value(self.value)


def show_alts(alts):
    shown = " or ".join(a.show() for a in alts[:3])
    return shown if len(alts) <= 3 else "%s or %d more" % (shown, len(alts) - 3)


def show_value(v):
    if v is None:
        return "NULL"
    if isinstance(v, str):
        return "text %r" % (v if len(v) <= 120 else v[:117] + "...")
    if isinstance(v, bytes):
        return "blob %s" % v[:40].hex()
    return "%s %r" % ("integer" if isinstance(v, int) else "real", v)


def text_alts(text, declared, source=None):
    """A cell text bound as text (a document's JSON text compared as JSON, see Alt)."""
    if source is not None and source[0] in ("doc", "array") and AFFINITY.store(declared, "x") == "x":
        return [Alt(text, json_template=text, label="text %r" % text)]
    return [Alt(AFFINITY.store(declared, text))]


# ---- column kinds of the target ------------------------------------------------------------------

def column_kind(declared):
    """The writing class of a declared SQLite column type."""
    t = declared.strip().lower()
    word = t.split("(")[0].strip().split(" ")[0] if t else ""
    if word in ("bigint", "int8", "largeint"):
        return "largeint"
    if word in ("integer", "int", "smallint", "tinyint", "mediumint"):
        return "int"
    if word in ("double", "real", "float", "numeric", "decimal"):
        return "float"
    if word in ("boolean", "bool"):
        return "bool"
    if word in ("date", "datetime", "timestamp", "time"):
        return "date"
    if word in ("text", "ntext", "clob"):
        return "memo"
    if word == "blob":
        return "blob"
    return "text"


class Column:
    """One target field as the writer sees it."""

    def __init__(self, name, declared, date_format=None, null_if=""):
        self.name = name
        self.declared = declared
        self.kind = column_kind(declared)
        self.date_format = date_format  # None: no entry; else a format name or "auto detect"
        self.null_if = null_if


class Reject(Exception):
    pass


class WriterRun:
    """The state a writer keeps for one run: the number form and the date format per column."""

    def __init__(self, columns):
        self.columns = columns
        self.number_form = [None] * len(columns)
        self.date_setting = [c.date_format for c in columns]
        self.dates = date_formats.Converter()

    def detect_dates(self, samples):
        """Date formats still "auto detect", from the sample column at the field's position."""
        if not samples:
            return
        for i, setting in enumerate(self.date_setting):
            if setting is not None and setting.lower() == "auto detect":
                self.date_setting[i] = date_formats.detect_for_destination(samples, i)

    def bind(self, i, text, source):
        """Cell text of a source variant -> acceptable stored values; raises Reject. Sets
        `uncertain` to a reason when the value may as well be refused."""
        self.uncertain = None
        col = self.columns[i]
        if text in ("null", "(null)") or (col.null_if and text.lower() == col.null_if.lower()):
            return [Alt(None)]
        kind = col.kind
        if kind in ("text", "memo", "blob"):
            return text_alts(text, col.declared, source)
        if kind in ("int", "largeint", "float"):
            return self._number(i, col, text, source)
        if kind == "bool":
            if text != "" and text.upper() != "N/A":
                return [Alt(AFFINITY.store(col.declared, 1 if nf.to_boolean(text) else 0))]
            return [Alt(None)]
        return self._date(i, col, text, source)

    def _number(self, i, col, text, source):
        if source is not None and source[0] in NUMERIC_SOURCES:
            # A number of the source, bound as the number it is: a double as the number its
            # 15-digit text names (the largest finite double where that text lies beyond it).
            # It neither fixes nor follows the column's written form.
            value = source[1]
            if source[0] == "dbl":
                if value != value:
                    return [Alt(None)]
                if abs(value) != float("inf"):
                    value = float(render.float_text(value))
                    if abs(value) == float("inf"):
                        value = math.copysign(sys.float_info.max, value)
            return [Alt(AFFINITY.store(col.declared, value))]
        if source is not None and source[0] == "doc" and len(source[1]) > 1 and (
                "(" in text or (col.kind == "int" and render.utf16_len(text.replace(",", "")) > 9)):
            return self._document_number(i, col, source)
        return self._text_number(i, col, text)

    def _document_number(self, i, col, source):
        """A document's text read as a number. Where the first "(" falls, and the text kept
        without its commas, depend on the order of its members, which the reader's reused
        document object keeps as first met over earlier rows: the outcome is one that some
        order of the members gives (refused under some orders, the row may be refused)."""
        texts = render.member_order_texts(source, 720)
        if texts is None:
            # Too many orders to try them all: any outcome, and the row may be refused.
            self.uncertain = "a document's text read as a number depends on its member order"
            if self.number_form[i] is None:
                # Its text, under an order not known, may have fixed the column's form.
                self.number_form[i] = UNKNOWN_FORM
            return [Alt(anything=True, label="any value (a document of many members read as a number)")]
        form = self.number_form[i]
        values, refused, reason = [], 0, None
        forms = set()
        for tx in texts:
            self.number_form[i] = form
            try:
                for a in self._text_number(i, col, tx):
                    if not any(a.value == b.value and type(a.value) is type(b.value) for b in values):
                        values.append(a)
            except Reject as e:
                refused += 1
                reason = reason or str(e)
            forms.add(self.number_form[i])
        # The first text fixes the column's written form: with several forms possible, it is
        # not known which one a later cell is read in.
        self.number_form[i] = forms.pop() if len(forms) == 1 else UNKNOWN_FORM
        if refused == len(texts):
            raise Reject(reason)   # under every order of the members
        if refused:
            self.uncertain = "a document's text read as a number is refused under some orders of its members"
        return values

    def _text_number(self, i, col, text):
        t = nf.trim(text)
        if nf.is_empty_number(t):
            return [Alt(None)]
        t = nf.inside_brackets(t)
        # A hexadecimal text is told by its own letters: it neither fixes nor follows the
        # column's form, which the first other text fixes.
        form = nf.detect_format(t)
        if form != nf.HEX and self.number_form[i] == UNKNOWN_FORM:
            self.uncertain = "the column's number form was fixed by a document text whose member order is not known"
            return [Alt(anything=True, label="any value (the column's number form is not known)")]
        if form != nf.HEX:
            if self.number_form[i] is None:
                self.number_form[i] = form
            form = self.number_form[i]
        try:
            v = nf.normalize(t, form)
            if col.kind == "int":
                if render.utf16_len(v) > 9:
                    # A long text that names no number in its normal form keeps its own text.
                    kept = v if nf.FLOAT_RX.match(v) else text
                    return [Alt(AFFINITY.store(col.declared, kept))]
                return [Alt(AFFINITY.store(col.declared, nf.to_int32(v)))]
            if col.kind == "largeint":
                whole = nf.to_int64(v)
                if whole is not None:
                    return [Alt(AFFINITY.store(col.declared, whole))]
            return [Alt(AFFINITY.store(col.declared, nf.to_float(v)))]
        except ValueError as e:
            raise Reject(str(e))

    def _date(self, i, col, text, source):
        t = nf.trim(text)
        if date_formats.is_empty_date(t):
            return [Alt(None)]
        setting = self._settle_setting(i, t)
        try:
            converted = self.dates.convert(t, setting)
        except ValueError as e:
            raise Reject(str(e))
        if source is not None and source[0] in ("doc", "array"):
            return text_alts(t, col.declared, source)
        return [Alt(AFFINITY.store(col.declared, converted))]

    def _settle_setting(self, i, text):
        setting = self.date_setting[i]
        if setting is None or setting == "":
            found = date_formats.detect(text)
            if found.upper() == "CANNOT DETECT":
                found = date_formats.DEFAULT
            self.date_setting[i] = found
        return self.date_setting[i]


# ---- the reader ----------------------------------------------------------------------------------

class Source:
    """One item's cursor: documents in order, the expected count and the reader's columns.

    sample_size: the field discovery's scan (0: none; N > 0: the first N documents the source
    query returns; -1: all of them), whose top-level names the first document lacks follow its
    own as columns, in the order first seen (document_order) or in the column-order hash."""

    def __init__(self, docs, include_id, kind="Table", limit=0, sample_size=0, document_order=False, flatten=0,
                 drop_arrays=False):
        self.docs = docs
        self.flatten = flatten
        if flatten:
            for d in docs:
                d.flatten(flatten, include_id)
        self.include_id = include_id
        self.typed_json = False  # embedded documents and arrays as Extended JSON
        self.scanned = None      # name -> BSON types the discovery saw, in the order first seen
        self.discovered = None   # (documents scanned, names found)
        self.scan_docs = []      # the documents the discovery read
        self.scanned_names = []  # the names the discovery found, in the order it found them
        self.undropped = []      # the columns before DropArrayColumns left out those of arrays
        self.dropped = set()     # ... and those it left out: a choice of one reads nothing
        n = len(docs)
        if kind == "Table":
            self.total = n
        else:
            first_batch = min(n, 111)
            if first_batch == 111:
                self.total = limit if limit > 0 else -1
            else:
                self.total = limit if 0 < limit < first_batch else first_batch
        first = docs[0] if docs else None
        if self.total == 0 or first is None:
            self.columns = []
        elif first.variants is None:
            raise ValueError("the first document must be decodable")
        else:
            self.columns = render.reader_columns(first.fields(), include_id, document_order)
        if sample_size != 0:
            # The scan reads what the query returns, up to its .limit(, whether or not the
            # documents can be decoded: names and types come from the encoded elements.
            scan = docs if kind == "Table" or limit <= 0 else docs[:limit]
            if sample_size > 0:
                scan = scan[:sample_size]
            self.scan_docs = scan
            names, self.scanned, every = scanned_fields(scan, flatten, include_id)
            self.scanned_names = names
            self.discovered = (len(scan), len(every))
            found = [n for n in names if n not in self.columns]
            self.columns += found if document_order else render.column_order(found)
            self.undropped = list(self.columns)
            if drop_arrays:
                # A field the scan saw holding nothing but arrays (and nulls) is no column: its
                # child table holds it.
                self.columns = [c for c in self.columns
                                if not ("array" in self.scanned.get(c, ())
                                        and set(self.scanned[c]) <= {"array", "null", "undefined"})]
                self.dropped = set(self.undropped) - set(self.columns)

    def created_table(self):
        """The columns of a table made for this source."""
        return created_table(self.columns, self.sample(), self.scanned, self.flatten)

    def available(self):
        """The documents the converter reaches before its count check stops it."""
        if self.total == -1:
            return list(self.docs)
        return self.docs[:max(0, self.total)]

    def sample(self):
        """The sample rows (cells of every column) of the first ten documents: a first batch of
        ten; a document that cannot be decoded or rendered gives no row."""
        rows = []
        for d in self.docs[:10]:
            if d.variants is None:
                continue
            try:
                value = d.typed_value if self.typed_json else d.value
                rows.append([render.cell_text(value(c)) for c in self.columns])
            except render.Unrenderable:
                continue
        return rows


def key_text(raw):
    return raw.decode("utf-8", "surrogateescape")


class _Path:
    def __init__(self):
        self.kinds = set()     # BSON types held
        self.fields = {}       # name -> _Path of the documents it was split into, first seen first


def scanned_fields(docs, depth, include_id):
    """The column names of the scanned documents' fields, flattened to `depth` levels: top-level
    names in the order first seen, each followed by the names of the fields it was split into
    (in the order first seen under it); a name that held documents with fields at a level that
    is split is a column itself only when it also held values of another type (null, and not
    an empty document, included). Returns (names, {name: BSON types held}, names with a hidden
    _id too)."""
    root = {}

    def add(paths, elems, level):
        for k, v in elems:
            p = paths.setdefault(key_text(k), _Path())
            p.kinds.add(v[0])
            if splits(v, level, depth):
                add(p.fields, v[1], level + 1)
    for d in docs:
        add(root, d.elements, 1)
    names, kinds, every = [], {}, []

    def walk(paths, prefix, hidden):
        for name, p in paths.items():
            path = prefix + name
            hide = hidden or (not prefix and not include_id and is_id_key(name))
            if not p.fields or p.kinds - {"doc"}:
                # Two fields that give one name (the key "a.b" and b inside a): the first.
                if path not in every:
                    every.append(path)
                if not hide and path not in kinds:
                    kinds[path] = p.kinds
                    names.append(path)
            walk(p.fields, path + ".", hide)
    walk(root, "", False)
    return names, kinds, every


def discovered_kind(kinds):
    """The type of a column the sample rows say nothing of, from the types the scan saw."""
    kinds = set(kinds) - {"null", "undefined"}
    if kinds and kinds <= {"int32", "int64"}:
        return "ftInteger"
    if kinds and kinds <= {"int32", "int64", "double"}:
        return "ftFloat"
    return None


def window(source, rows_type, skip, limit):
    """The documents a conversion item converts; raises ItemFails for a skip past the end."""
    docs = source.available()
    if rows_type.lower() != "part":
        return docs
    total = source.total
    if total > 0 and total < skip + 1:
        raise ItemFails("Skip rows (%d) >= Total rows (%d)" % (skip, total))
    return docs[skip:skip + max(0, limit)]


class ItemFails(Exception):
    pass


# ---- table creation from a sample --------------------------------------------------------------

QUOTES = ['"', "[", "]"]
REMOVED = ["(", ")", "'", "#", "$"]
REPLACED = [" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"]
WIDE = ["\uff08", "\uff09"]


def _dotted(name):
    parts = name.split(".")
    r = name
    for i in range(len(parts) - 1):
        p, q = parts[i], parts[i + 1]
        if p == q + "s":
            if "-" in p and q.startswith(p.split("-", 1)[1]):
                j = r.find(p)
                r = r[:j] + p.split("-", 1)[0] + r[j + len(p):]
        else:
            j = r.find(p + ".")
            if j >= 0:
                r = r[j + len(p) + 1:]
    return r


def normalize_name(name, column=False):
    s = nf.trim(name)
    for c in QUOTES + REMOVED:
        s = s.replace(c, "")
    if column:
        s = _dotted(s)
    for c in REPLACED + WIDE:
        s = s.replace(c, "_")
    return s[:255]


def sampled_kind(samples, i):
    """ftString, ftMemo, ftInteger, ftLargeint, ftFloat, ftDateTime or ftTimeStamp."""
    if not samples:
        return "ftString"
    cells = [r[i] for r in samples]
    if any(render.utf16_len(c) >= 256 for c in cells):
        return "ftMemo"
    date_kind = date_formats.source_date_kind(samples, i)
    if date_kind:
        return "ftTimeStamp" if date_kind == "timestamp" else "ftDateTime"
    used = [c for c in cells if c != "" and c.upper() != "N/A"]
    if not used:
        return "ftString"

    def int_sample(c, bits):
        t = c.lstrip("".join(chr(x) for x in range(33)))
        if not nf.INT_RX.match(t) or t.startswith("+-") or leading_zero(t):
            return False
        n = int(t.lstrip("+"))
        return -2 ** (bits - 1) <= n < 2 ** (bits - 1)

    if all(int_sample(c, 32) for c in used):
        return "ftInteger"
    if all(int_sample(c, 64) for c in used):
        return "ftLargeint"
    if all(_float_sample(c) or int_sample(c, 64) for c in used):
        return "ftFloat"
    return "ftString"


def leading_zero(t):
    """Digits after a leading zero ("04217", "-007"): a code that a numeric column would
    shorten, so the column stays text."""
    t = t.lstrip("".join(chr(x) for x in range(33)))
    t = t[1:] if t[:1] in ("+", "-") else t
    return len(t) > 1 and t[0] == "0" and t[1].isdigit() and t[1] in "0123456789"


def _float_sample(c):
    t = nf.trim(c)
    if not t or any(ch not in "0123456789-+eE." for ch in t) or leading_zero(t):
        return False
    try:
        nf.to_float(t)
        return True
    except ValueError:
        return False


TYPE_MAP = {"ftString": ["varchar(255)"], "ftMemo": ["text"], "ftInteger": ["integer"],
            "ftLargeint": ["integer", "bigint"], "ftFloat": ["double"],
            "ftDateTime": ["datetime"], "ftTimeStamp": ["timestamp"]}


def created_name(name, flatten=0):
    """The column a new table gets for a source column; a flattened path's "." become "_"."""
    return normalize_name(name.replace(".", "_") if flatten else name, column=True)


def created_table(columns, samples, scanned=None, flatten=0):
    """The columns a new table gets from the source: [(name, acceptable declared types)].
    scanned: the field discovery's types by name, which type a column that no sample row has
    a value for (empty or "null" in each) when they are numbers only."""
    kinds = [sampled_kind(samples, i) for i in range(len(columns))]
    if scanned is not None:
        for i, name in enumerate(columns):
            if name in scanned and all(r[i] in ("", "null") for r in samples):
                kinds[i] = discovered_kind(scanned[name]) or kinds[i]
    types = {}  # by name without regard to case; a later column of the same name wins
    names = []
    for name, kind in zip(columns, kinds):
        n = created_name(name, flatten)
        names.append(n)
        types[n.lower()] = TYPE_MAP[kind]
    out = []
    used = set()
    for n in names:
        if n.lower() in used:
            k = 2
            while (n + "_%d" % k).lower() in used:
                k += 1
            n = n + "_%d" % k
            out.append((n, ["NVARCHAR(255)"]))
        else:
            out.append((n, types[n.lower()]))
        used.add(n.lower())
    return out
