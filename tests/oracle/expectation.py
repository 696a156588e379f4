"""What one run of a scenario must leave behind: per item its rows (or its failure), per table
the rows before and after, every row with its acceptable cells or its rejection."""
import collections
import re

import arrays
import oracle
import render
import scenarios


class RowExpect:
    def __init__(self, item, doc):
        self.item = item
        self.doc = doc
        self.cells = {}          # lower-cased table column -> [Alt]
        self.reject = "no"       # "no", "may" or "must"
        self.reason = ""
        self.bad_fields = None   # the rejected-row file line of a value the writer refused
        self.key = None          # the key value for update and upsert
        self.source_cells = {}   # lower-cased table column -> the source value, for messages
        self.children = []       # per child table: (ChildTable, [ChildRow], [names no column takes])
        self.parent_line = None  # the rejected-row file line of the row's own cells

    def mark(self, level, reason):
        order = {"no": 0, "may": 1, "must": 2}
        if order[level] > order[self.reject]:
            self.reject = level
            self.reason = reason


class ItemExpect:
    def __init__(self, index, item):
        self.index = index
        self.item = item
        self.fails = item.fails  # None, or why the item must fail
        self.rows = []
        self.table = None
        self.unmapped = None     # the log's line on fields that no column takes ("" for none)
        self.children = []       # arrays.ChildTable of the item (ArrayTables)
        self.pre_keys = None     # update: the keys of the rows present before the run


class TableExpect:
    def __init__(self, table):
        self.table = table
        self.emptied = False
        self.mode = "insert"
        self.key = None
        self.rows = []           # RowExpect, in write order
        self.touched = False


def bad_fields(cells, selected, doc):
    """What each field of the row's line in the rejected-row file must hold."""
    out = []
    for c, name in zip(cells, selected):
        t = c.replace("\r", " ").replace("\n", "")
        source = None if name is None else doc.value(name)
        if source is not None and source[0] in ("doc", "array"):
            out.append(oracle.Alt(t, json_template=t))
        else:
            out.append(oracle.Alt(t))
    return out


def writer_columns(fields, table):
    cols = []
    for name, fmt, null_if in fields:
        declared = table.declared(name)
        if isinstance(declared, list):
            declared = declared[0]
        cols.append(oracle.Column(name, declared or "", date_format=fmt or None, null_if=null_if))
    return cols


def expect_run(sc, existing):
    """existing: lower-cased name -> Table for every table present before the run."""
    items = []
    tables = {}
    load = sc.load_type or ""
    mode = {"Update": "update", "Upsert": "upsert"}.get(load, "insert")
    shared_run = None
    made = {}   # child tables made in this run
    claimed = set()   # tables of the collections' own names taken by an item of this run
    for index, item in enumerate(sc.items):
        ie = ItemExpect(index, item)
        items.append(ie)
        table = item.table
        fields = item.dest_fields
        if sc.kind == "ula" and (item.created or getattr(item, "by_name", None)):
            name = item.table.name if item.table is not None else item.table_name
            table = existing.get(name.lower())
            if table is None:
                if not item.source.columns:
                    ie.fails = "an empty collection gives no columns to make its table of"
                    continue
                created = item.source.created_table()
                table = scenarios.Table(name, created, by_program=True)
                fields = [(n, "auto detect", "") for n, _ in table.columns]
            else:
                fields, missing = by_name_fields(item, table)
                if missing:
                    ie.fails = missing
            # k.1 and k_1: the one that takes the table first keeps it (in a second run also an
            # empty k.1, whose table is there by then).
            if name.lower() in claimed:
                ie.fails = ie.fails or "a second item of the run would write table %s" % name
            elif not ie.fails:
                claimed.add(name.lower())
        ie.table = table
        if table is None:
            ie.fails = ie.fails or "no table to write"
            continue
        te = tables.setdefault(table.name.lower(), TableExpect(table))
        te.mode = mode
        te.key = "seq" if mode != "insert" else None
        if ie.fails:
            continue
        try:
            docs = oracle.window(item.source, *window_args(sc))
        except oracle.ItemFails as e:
            ie.fails = str(e)
            continue
        if getattr(item, "arrays", False):
            ie.children = arrays.child_tables(item, table.name, existing, made)
            if mode == "update":
                ie.pre_keys = pre_keys(existing.get(table.name.lower()))
        cols = writer_columns(fields, table)
        if sc.kind == "uls" and shared_run is not None:
            wr = shared_run
        else:
            wr = oracle.WriterRun(cols)
            wr.detect_dates(item.source.sample())
            if load == "Replace":
                te.emptied = True
            if sc.kind == "uls":
                shared_run = wr
        te.touched = True
        for doc in docs:
            row = expect_row(ie, doc, item, cols, wr)
            ie.rows.append(row)
            te.rows.append(row)
        ie.unmapped = unmapped_text(item.collection, docs, item.selected, item.source.include_id,
                                    {c.path for c in ie.children})
    return items, tables


def pre_keys(table):
    if table is None:
        return set()
    names = [scenarios.ascii_lower(n) for n, _ in table.columns]
    if "seq" not in names:
        return set()
    k = names.index("seq")
    return {r[k] for r in table.rows}


def window_args(sc):
    rows_type, limit, skip = sc.rows
    return rows_type, skip, limit


def by_name_fields(item, table):
    """An existing table of a collection's own name: each field goes to the column of its own
    name (exact, then without regard to case), else to the column a table made from the
    collection would have given it ("x.y" and "x_y" become x_y and x_y_2 in field order, so a
    later run writes each field where the run that made the table wrote it). Two fields for
    one column fail the item."""
    made = [n for n, _ in oracle.created_table(item.source.columns, [], flatten=item.source.flatten)]

    def find(name):
        exact = [n for n, _ in table.columns if n == name]
        return exact or [n for n, _ in table.columns if scenarios.same_name(n, name)]

    fields = []
    for i, c in enumerate(item.source.columns):
        match = find(c) or (find(made[i]) if i < len(made) else [])
        if not match:
            return [], "the table %s has no column for %s" % (table.name, c)
        if any(scenarios.same_name(f, match[0]) for f, _, _ in fields):
            return [], "two fields of %s go to the column %s" % (item.collection, match[0])
        fields.append((match[0], "auto detect", ""))
    return fields, None


def unreadable_fields(doc, count):
    """The rejected-row line of a row whose cells cannot be rendered: where and why, then one
    empty field for every further column."""
    where = oracle.Alt(pattern=re.compile(r"Row %d: .+" % doc.position, re.S), label="Row %d: <reason>" % doc.position)
    return [where] + [oracle.Alt("")] * (count - 1)


def expect_row(ie, doc, item, cols, wr):
    row = _parent_row(ie, doc, item, cols, wr)
    if ie.children and not doc.must_reject:
        attach_children(ie, row, doc, item)
    return row


def attach_children(ie, row, doc, item):
    """The child rows of a decodable document; a cell a child column cannot take rejects the
    parent row (in an update, only where the document's row is there to update, if at all)."""
    for child in ie.children:
        rows, carried, refused = arrays.rows_of(child, doc, item.collection, item.typed_json, item.source.flatten)
        row.children.append((child, rows, carried))
        if refused and row.reject != "must":
            level = "may" if ie.pre_keys is not None and row.key not in ie.pre_keys else "must"
            if row.bad_fields is None or level == "must":
                row.bad_fields = row.parent_line
            row.mark(level, refused)


def abandoned_row_fields(doc, item, value):
    """The rejected-row line of a row a column refused: every cell of the row, or the line of
    an unreadable row when one of the cells after the refused one cannot be rendered."""
    try:
        cells = [render.cell_text(value(c)) for c in item.selected]
    except render.Unrenderable:
        return unreadable_fields(doc, len(item.selected))
    return bad_fields(cells, item.selected, doc)


def _parent_row(ie, doc, item, cols, wr):
    row = RowExpect(ie.index, doc)
    if doc.must_reject:
        row.mark("must", "the document cannot be decoded (%s)" % doc.error)
        row.bad_fields = unreadable_fields(doc, len(item.selected))
        return row
    def value(name):
        if name is None:
            return None
        if name in item.source.dropped:
            # A chosen column the reader leaves out reads as an empty text.
            return ("text", "")
        return doc.typed_value(name) if item.typed_json else doc.value(name)

    # Cell by cell, as the converter goes: a cell is rendered and then bound before the next
    # one is rendered, so a column may have read a cell (and fixed its number form or date
    # format with it) before a later cell of the same row turns out unreadable.
    cells = []
    for i, c in enumerate(item.selected):
        try:
            cells.append(render.cell_text(value(c)))
        except render.Unrenderable as e:
            row.mark("must", "a value cannot be rendered (%s)" % e)
            row.bad_fields = unreadable_fields(doc, len(item.selected))
            return row
        if i >= len(cols):
            continue
        col = cols[i]
        source = value(c)
        row.source_cells[scenarios.ascii_lower(col.name)] = "%r (%s)" % (cells[i][:80], "missing" if source is None else source[0])
        try:
            alts = wr.bind(i, cells[i], source)
        except oracle.Reject as e:
            row.mark("must", "column %s refuses %r: %s" % (col.name, cells[i], e))
            row.bad_fields = abandoned_row_fields(doc, item, value)
            return row
        if wr.uncertain:
            row.mark("may", wr.uncertain)
        row.cells[scenarios.ascii_lower(col.name)] = alts
        if scenarios.ascii_lower(col.name) == "seq":
            row.key = alts[0].value
    row.parent_line = bad_fields(cells, item.selected, doc)
    return row


def unmapped_text(source, docs, taken, include_id, child_paths=(), top=5):
    """The log's line on the fields of the converted documents that no column takes (a hidden
    _id aside; a second field of a name the document had already, flattened; an array or null
    of a field a child table takes), "" when there are none: the documents that carry any, and
    the five fields found in most documents (then by name) with their counts of documents."""
    taken = {t for t in taken if t is not None}
    counts = collections.Counter()
    documents = 0
    for d in docs:
        if d.variants is None:
            continue
        seen, carried = set(), set()
        raws = d.flat_raw if d.flat_raw is not None else d.elements
        for i, (key, _) in enumerate(d.fields()):
            child = key in child_paths and raws[i][1][0] in ("array", "null", "undefined")
            if (not include_id and oracle.is_id_key(key)) or ((key in taken or child) and key not in seen):
                seen.add(key)
                continue
            carried.add(key)
        # Each name counts the documents that carry it.
        counts.update(carried)
        documents += bool(carried)
    return arrays.carried_line(source, documents, counts, top)
