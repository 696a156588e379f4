"""Arrays as child tables (the source option ArrayTables): which column fields get a table of
their own, its name and columns, and the rows and cells that a parent document gives it.

A column field that the field discovery saw holding an array gets a table named after the
parent's table and the field's path; each element of the array at that field is one row of it,
joined to the parent by the parent's _id. Element documents are split into columns like
top-level documents, relative to the element; other elements go to a "value" column.
"""
import collections

import oracle
import render
import scenarios

NUMBER_TAGS = {"int32", "int64", "double"}
NULL_TAGS = {"null", "undefined"}
DECLARED_AFFINITY_WORDS = (("INT", "INTEGER"), ("CHAR", "TEXT"), ("CLOB", "TEXT"), ("TEXT", "TEXT"),
                           ("BLOB", "BLOB"), ("REAL", "REAL"), ("FLOA", "REAL"), ("DOUB", "REAL"))


def affinity(declared):
    """SQLite's column affinity of a declared type."""
    t = (declared or "").upper()
    if not t:
        return "BLOB"
    for word, aff in DECLARED_AFFINITY_WORDS:
        if word in t:
            return aff
    return "NUMERIC"


def declared_of(kinds):
    """The declared type of a new child column from the BSON types the scan saw in it."""
    k = set(kinds) - NULL_TAGS
    if k and k <= {"int32", "int64"}:
        return "INTEGER"
    if k == {"double"}:
        return "REAL"
    if k and k <= NUMBER_TAGS:
        return "NUMERIC"
    return "TEXT"


class _Elements:
    """An element document in the form the discovery's scan reads."""

    def __init__(self, elements):
        self.elements = elements


def raw_at(doc, path):
    """The raw value a parent cell of the column `path` is read from, or None."""
    if doc.flat_raw is not None:
        i = doc.flat_pick.get(path)
        return None if i is None else doc.flat_raw[i][1]
    for k, v in doc.elements:
        if oracle.key_text(k) == path:
            return v
    return None


def element_fields(elements, depth):
    """An element document's fields split to `depth` levels: {path: raw value}, a path that
    two fields give read from the one a column of that name reads."""
    keyed = []
    flat = oracle.flat_fields(elements, depth, True, keyed)
    pick = {}
    for i, (name, keys) in enumerate(keyed):
        j = pick.get(name)
        if j is None or [-len(k) for k in keys] < [-len(k) for k in keyed[j][1]]:
            pick[name] = i
    return [(name, flat[i][1]) for name, i in sorted(pick.items(), key=lambda kv: kv[1])]


class ChildTable:
    """One child table of an item: the array field's path, the table's name as the run finds or
    makes it, its columns, and which column takes each element field."""

    def __init__(self, path, name, columns, created, value_column, field_columns):
        self.path = path
        self.name = name
        self.columns = columns              # [(name, [acceptable declared types])]
        self.created = created
        self.value_column = value_column    # the column of non-document elements, or None
        self.field_columns = field_columns  # element path -> column, or a function of the path
        self.parent_id_column = None
        self.position_column = None

    def column_for(self, path):
        if callable(self.field_columns):
            return self.field_columns(path)
        return self.field_columns.get(path)

    def declared(self, column):
        for n, types in self.columns:
            if n == column:
                return types[0]
        return ""


def child_table_name(parent_name, path):
    return oracle.normalize_name(parent_name + "_" + path.replace(".", "_"))


def array_paths(source):
    """The column fields the scan saw holding an array, in the order the discovery found them."""
    if source.scanned is None:
        return []
    return [c for c in source.scanned_names if c in source.undropped and "array" in source.scanned[c]]


def _scan_elements(source, path):
    elements = []
    for d in source.scan_docs:
        raw = raw_at(d, path)
        if raw is not None and raw[0] == "array":
            elements += raw[1]
    return elements


def _find(columns, name):
    exact = [n for n, _ in columns if n == name]
    return (exact or [n for n, _ in columns if scenarios.same_name(n, name)] or [None])[0]


def child_tables(item, parent_name, existing, made):
    """The child tables of an item writing into the table `parent_name`. existing: lower-cased
    name -> Table present before the run; made: lower-cased name -> ChildTable made earlier in
    this run (updated here)."""
    source = item.source
    out = []
    for path in array_paths(source):
        name = child_table_name(parent_name, path)
        found = made.get(name.lower())
        if found is not None:
            out.append(ChildTable(path, found.name, found.columns, False, found.value_column,
                                  _by_name(found.columns)))
            continue
        table = existing.get(name.lower())
        if table is not None:
            columns = [(n, [d]) for n, d in table.columns]
            out.append(ChildTable(path, table.name, columns, False, _find(columns, "value"), _by_name(columns)))
            continue
        child = _created(path, name, _scan_elements(source, path), source.flatten)
        made[name.lower()] = child
        out.append(child)
    for child in out:
        child.parent_id_column = _find(child.columns, "_parent_id")
        child.position_column = _find(child.columns, "_position")
    return out


def _by_name(columns):
    def column(path):
        return _find(columns, path.replace(".", "_")) or _find(columns, oracle.created_name(path, 1))
    return column


def _created(path, name, elements, depth):
    docs = [_Elements(e[1]) for e in elements if e[0] == "doc"]
    others = [e[0] for e in elements if e[0] != "doc" and e[0] not in NULL_TAGS]
    names, kinds, _ = oracle.scanned_fields(docs, depth, True)
    wanted = [("_parent_id", "TEXT"), ("_position", "INTEGER")]
    has_value = bool(others) or not names
    if has_value:
        wanted.append(("value", declared_of(others)))
    wanted += [(n.replace(".", "_"), declared_of(kinds[n])) for n in names]
    columns = []
    used = set()
    for n, declared in wanted:
        n = oracle.normalize_name(n, column=True)
        if n.lower() in used:
            k = 2
            while (n + "_%d" % k).lower() in used:
                k += 1
            n = n + "_%d" % k
        used.add(n.lower())
        columns.append((n, [declared]))
    first = 3 if has_value else 2
    field_columns = {p: columns[first + i][0] for i, p in enumerate(names)}
    return ChildTable(path, name, columns, True, columns[2][0] if has_value else None, field_columns)


# ---- rows ------------------------------------------------------------------------------------

class Refused(Exception):
    pass


def _variant(raw, typed):
    if typed and raw[0] in ("doc", "array"):
        return render.typed_variant(raw)
    return render.to_variant(raw)


def cell(raw, declared, typed):
    """The acceptable stored values of a raw element value in a child column; raises Refused."""
    if raw is None or raw[0] in NULL_TAGS:
        return [oracle.Alt(None)]
    aff = affinity(declared)
    plain = render.to_variant(raw)
    if plain[0] in ("i32", "i64", "dbl") and aff != "TEXT":
        if aff == "REAL" and plain[0] == "i64" and abs(plain[1]) > 2 ** 53:
            raise Refused("the whole number %d in the %s column" % (plain[1], declared))
        return [oracle.Alt(oracle.AFFINITY.store(declared, plain[1]))]
    if aff in ("INTEGER", "REAL", "NUMERIC"):
        raise Refused("a value of type %s in the %s column" % (raw[0], declared))
    v = _variant(raw, typed)
    try:
        text = render.cell_text(v)
    except render.Unrenderable as e:
        raise Refused("a value that cannot be rendered (%s)" % e)
    return oracle.text_alts(text, declared, v)


class ChildRow:
    """An expected row of a child table (the alignment reads cells, reject and doc)."""

    def __init__(self, doc, item_name, element):
        self.doc = doc
        self.item_name = item_name
        self.element = element
        self.cells = {}
        self.source_cells = {}
        self.reject = "no"
        self.reason = ""


def parent_id_alts(doc, typed):
    raw = None
    for k, v in doc.elements:
        if k == b"_id":
            raw = v
            break
    if raw is None or raw[0] in NULL_TAGS:
        return [oracle.Alt(None)]
    v = _variant(raw, typed)
    return oracle.text_alts(render.cell_text(v), "TEXT", v)


def rows_of(child, doc, collection, typed, depth):
    """The child rows one decodable parent document gives, per element the names of the fields
    no column takes, and why a cell cannot be taken (None when every one can)."""
    raw = raw_at(doc, child.path)
    if raw is None or raw[0] != "array":
        return [], [], None
    rows, carried = [], []
    pid = parent_id_alts(doc, typed)
    refused = None
    for pos, el in enumerate(raw[1]):
        row = ChildRow(doc, "%s.%s" % (collection, child.path), pos)
        cells = row.cells
        if child.parent_id_column is not None:
            cells[scenarios.ascii_lower(child.parent_id_column)] = pid
        if child.position_column is not None:
            cells[scenarios.ascii_lower(child.position_column)] = [
                oracle.Alt(oracle.AFFINITY.store(child.declared(child.position_column), pos))]
        names = set()
        values = []
        if el[0] == "doc":
            for path, v in element_fields(el[1], depth):
                col = child.column_for(path)
                if col is None:
                    names.add(path)
                else:
                    values.append((col, v))
        elif el[0] not in NULL_TAGS:
            if child.value_column is None:
                names.add("value")
            else:
                values.append((child.value_column, el))
        for col, v in values:
            key = scenarios.ascii_lower(col)
            try:
                cells[key] = cell(v, child.declared(col), typed)
            except Refused as e:
                refused = refused or "child table %s column %s refuses %s" % (child.name, col, e)
                cells[key] = [oracle.Alt(anything=True)]
            row.source_cells[key] = v[0]
        rows.append(row)
        carried.append(names)
    return rows, carried, refused


def unmapped_text(collection, path, carried, top=5):
    """The log's line on element fields no column of the child table takes ("" for none); each
    element carrying any counts as one document."""
    counts = collections.Counter()
    documents = 0
    for names in carried:
        counts.update(names)
        documents += bool(names)
    return carried_line("%s.%s" % (collection, path), documents, counts, top)


def carried_line(source, documents, counts, top=5):
    """The log's line on fields no column takes: the documents that carry any, and the `top`
    fields found in most documents (then by name) with their counts; "" for none."""
    if not documents:
        return ""
    fields = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0].encode("utf-8", "surrogateescape")))
    text = "%d document%s of %s %s fields that no column takes, not converted: %s" % (
        documents, "" if documents == 1 else "s", source, "carries" if documents == 1 else "carry",
        ", ".join("%s (%d)" % kv for kv in fields[:top]))
    if len(fields) > top:
        text += " and %d more" % (len(fields) - top)
    return text


def tables_line(collection, children):
    return "Arrays of %s go to the child tables: %s" % (
        collection, ", ".join("%s (%s)" % (s.name, s.path) for s in children))
