"""One seeded scenario: source collections, target tables made beforehand, a session of one of
the four kinds, and what the oracle expects the run to store.

A scenario is built in two steps: `generate` makes the collections (seeded), and `configure`
chooses columns, tables and options from the documents as the server gives them back, so that
the choices refer to the real column order.
"""
import random

import arrays
import bson_codec
import generator as gen
import oracle
import render
import sessions

DATE_FORMAT = "yyyy-mm-ddThh24:mi:ss.fff"


class Table:
    """A target table: made by the driver before the run (columns, rows) or by the program."""

    def __init__(self, name, columns, unique=None, rows=None, by_program=False):
        self.name = name
        self.columns = columns        # [(name, declared type or [acceptable declared types])]
        self.unique = unique          # column with a UNIQUE constraint (upsert key)
        self.rows = rows or []        # rows present before the run
        self.by_program = by_program

    def ddl(self):
        parts = []
        for name, declared in self.columns:
            d = "[%s] %s" % (name, declared)
            if name == self.unique:
                d += " UNIQUE"
            parts.append(d)
        return "create table [%s] (%s)" % (self.name, ", ".join(parts))

    def declared(self, name):
        for n, d in self.columns:
            if same_name(n, name):
                return d
        return None


class Item:
    """One conversion item: a source, its chosen columns and its destination fields."""

    def __init__(self, collection, docs, source, query=None):
        self.collection = collection
        self.query = query
        self.docs = docs
        self.source = source
        self.selected = []       # the names the item's cells are read by, in writing order
        self.table = None        # Table written
        self.dest_fields = []    # (name, date format or None, null text)
        self.fails = None        # expected failure of the whole item
        self.created = False     # the program creates the table of this item
        self.typed_json = False  # embedded documents and arrays as relaxed Extended JSON
        self.arrays = False      # arrays go to child tables (ArrayTables)


def decodes(pairs):
    try:
        render.document_variants(bson_codec.decode_doc(gen.encode(pairs)))
        return True
    except render.Undecodable:
        return False


def ascii_lower(name):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in name)


def same_name(a, b):
    """SQLite compares identifiers without regard to case in ASCII letters only."""
    return ascii_lower(a) == ascii_lower(b)


def case_variant(rng, name):
    """The name with some ASCII letters in the other case (SQLite's "É" is not its "é")."""
    r = rng.random()
    if r < 0.2:
        return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in name)
    if r < 0.3 and name[:1].isascii():
        return name[:1].upper() + name[1:]
    return name


def value_kinds(docs, name):
    kinds = set()
    for d in docs:
        if d.variants is None:
            continue
        v = d.value(name)
        kinds.add("null" if v is None else v[0])
    return kinds - {"null"}


def choose_type(rng, kinds):
    if not kinds:
        return rng.choice(["TEXT", "", "INTEGER", "VARCHAR(20)"])
    if kinds <= {"i32", "i64", "dbl"}:
        return rng.choice(["INTEGER", "REAL", "NUMERIC", "BIGINT", "TEXT", "DOUBLE"])
    if kinds == {"date"}:
        return rng.choice(["DATETIME", "TIMESTAMP", "TEXT", "DATE"])
    if kinds == {"bool"}:
        return rng.choice(["BOOLEAN", "TEXT", "INTEGER"])
    if kinds == {"text"}:
        return rng.choice(["TEXT", "VARCHAR(50)", "", "CLOB", "NVARCHAR(100)"])
    return rng.choice(["TEXT", "", "VARCHAR(255)", "NUMERIC", "INTEGER"])


def pre_row_value(rng, declared, seq_value=None):
    if seq_value is not None:
        return seq_value
    kind = oracle.column_kind(declared)
    if kind in ("int", "largeint"):
        return rng.randint(-5, 5000)
    if kind == "float":
        return rng.choice([0.25, 7.0, -3.5])
    if kind == "bool":
        return rng.randint(0, 1)
    if kind == "date":
        return "2001-02-03 04:05:06.007"
    return rng.choice(["pre", "kept row", "ä"])


class Scenario:
    def __init__(self, seed, kind, fake=False, lacks=frozenset()):
        self.seed = seed
        self.kind = kind
        self.fake = fake
        self.lacks = frozenset() if fake else lacks  # features the real server lacks
        self.rng = random.Random("%s/%s/%s" % (seed, kind, fake))
        self.database = "orc_%s_%s" % (kind, seed)
        self.wire_version = 13
        self.collections = {}   # name -> [document pairs], in creation order
        self.queries = {}       # name -> (filter, projection) for the query kind
        self.items = []
        self.tables = {}        # lower-cased name -> Table
        self.session = None
        self.runs = 1
        self.load_type = None
        self.rows = ("All", 0, 0)
        self.load_error = None  # the session cannot load: the run cannot start
        self.array_key = False  # the session sets ArrayTables=1
        self.arrays = False     # ... and its items are of a kind the key acts on
        self.drop_arrays = False  # ... and DropArrayColumns=1 leaves out their own columns
        self.explicit_sample = False

    # ---- step 1: collections ----
    def generate(self):
        rng = self.rng
        if self.fake:
            self.wire_version = rng.choice([13, 13, 2])
        count = {"uld": 1, "ulq": 1, "uls": rng.randint(2, 4), "ula": rng.randint(2, 4)}[self.kind]
        names = rng.sample(gen.COLLECTION_NAMES, count)
        if self.kind == "ula" and rng.random() < 0.1:
            names[-2:] = ["k.1", "k_1"]   # two collections whose tables would share one name
        base = gen.Shape(rng)
        for k, name in enumerate(names):
            if self.kind == "uls":
                shape = self._similar(base, k)
            else:
                shape = gen.Shape(rng)
            n = rng.choice([0, 1, 5, 12, 12, 25, 40, 40, 60, 130]) if not (self.kind == "uls" and k == 0) else rng.choice([12, 25, 40])
            if self.kind == "uls" and k > 0 and rng.random() < 0.15:
                n = 0
            docs = gen.make_docs(rng, shape, n, start=1000 * k if self.kind == "uls" else 0, nested_arrays=self.fake, lacks=self.lacks)
            if self.fake:
                self._spoil(docs)
            self.collections[name] = docs
        if self.kind == "uls" and rng.random() < 0.2:
            self.collections["no such collection"] = None
        if self.kind == "ulq":
            name = names[0]
            n = len(self.collections[name])
            flt = "{}"
            spec = {}
            if not self.fake and n and rng.random() < 0.5:
                k = rng.randint(0, n)
                form = rng.randrange(3)
                if form != 1:
                    # The first document the query returns gives the columns: one that decodes.
                    docs = self.collections[name]
                    while k < n and not decodes(docs[k]):
                        k += 1
                flt = ["{seq: {$gte: %d}}", "{seq:{$lt:%d}}", "{ \"seq\" : { \"$gte\" : %d } }"][form] % k
                spec = {"seq": {"$lt" if form == 1 else "$gte": k}}
            projection = None
            if not self.fake and n and rng.random() < 0.3:
                keys = sorted({k for d in self.collections[name] for k, _ in d} - {"_id", "seq"})
                keys = [k for k in keys if k and '"' not in k and "\\" not in k]  # a server refuses ""
                if keys:
                    projection = ["seq"] + rng.sample(keys, rng.randint(1, len(keys)))
            self.queries[name] = (flt, spec, projection)
        self._draw_field_options()
        self._draw_array_tables()

    def _draw_array_tables(self):
        """ArrayTables, from a stream of its own (see _draw_field_options). It acts on the items
        of a whole collection into its own table; the other two kinds carry the key too, where it
        changes nothing."""
        ar = self.array_rng = random.Random("%s/%s/%s/arrays" % (self.seed, self.kind, self.fake))
        share = 1 / 3 if self.kind in ("uld", "ula") else 0.15
        self.array_key = ar.random() < share
        self.arrays = self.array_key and self.kind in ("uld", "ula")
        self.explicit_sample = self.array_key and self.sample_size == 0 and ar.random() < 0.3
        # From a stream of its own again: the arrays drawn below stay those of earlier seeds.
        self.drop_arrays = self.arrays and random.Random(
            "%s/%s/%s/drop" % (self.seed, self.kind, self.fake)).random() < 0.4
        if self.array_key:
            for docs in self.collections.values():
                if docs:
                    gen.add_arrays(ar, docs, nested_arrays=self.fake, lacks=self.lacks)

    def _draw_field_options(self):
        """The field discovery and column order options, from a stream of their own: a seed's
        other choices stay what they were without them."""
        fr = random.Random("%s/%s/%s/fields" % (self.seed, self.kind, self.fake))
        self.sample_size = fr.choice([1, 2, 5, 10, 30, -1, -1]) if fr.random() < 0.45 else 0
        self.document_order = fr.random() < 0.3
        self.flatten = fr.choice([1, 1, 2, 3]) if fr.random() < 0.35 else 0
        if self.flatten:
            for docs in self.collections.values():
                if docs:
                    gen.add_embedded(fr, docs, dotted_keys=self.fake, lacks=self.lacks)

    def _source(self, docs, include_id, **kw):
        # With ArrayTables the top-level _id is a column and the discovery reads at least the
        # first ten documents.
        return oracle.Source(docs, include_id or self.arrays, sample_size=self.sample_size or (10 if self.arrays else 0),
                             document_order=self.document_order, flatten=self.flatten,
                             drop_arrays=self.drop_arrays and kw.get("kind", "Table") == "Table", **kw)

    def _similar(self, base, k):
        rng = self.rng
        fields = list(base.fields)
        if k > 0:
            r = rng.random()
            if r < 0.25 and len(fields) > 2:
                fields.pop(rng.randrange(1, len(fields)))
            elif r < 0.5:
                fields.append(gen.Field(rng.choice(["extra", "bonus", "x9"]), rng.choice(gen.PROFILES), 1.0, False))
        return gen.Shape(rng, fields=fields)

    def _spoil(self, docs):
        """Values a real server refuses to store, from the second document on (the first gives
        the columns): values that make a document undecodable, values of the rarer types and
        values of types the program's decoder accepts as others."""
        rng = self.rng
        for n, pairs in enumerate(docs):
            if n >= 1 and rng.random() < 0.08:
                at = rng.randrange(1, len(pairs))
                pairs[at] = (pairs[at][0], gen.undecodable_value(rng))
            if n >= 1 and rng.random() < 0.15:
                at = rng.randrange(1, len(pairs))
                pairs[at] = (pairs[at][0], rng.choice([gen.rare_value, gen.accepted_value])(rng))

    # ---- step 2: session and tables ----
    def configure(self, readback):
        """readback: {collection: [SourceDoc]} as the server delivers them (None: no collection)."""
        getattr(self, "_configure_" + self.kind)(readback)
        # Drawn last, so that every earlier choice of a seed stays as it was.
        typed = self.rng.random() < 0.3
        for item in self.items:
            item.typed_json = item.source.typed_json = typed
        if typed and self.session is not None:
            self.session.add("TypedJson", "1")
        if self.session is not None:
            if self.sample_size:
                self.session.add("SampleSize", str(self.sample_size))
            if self.document_order:
                self.session.add("DocumentOrder", "1")
            if self.flatten:
                self.session.add("FlattenDepth", str(self.flatten))
            if self.explicit_sample:
                self.session.add("SampleSize", "0")
            if self.array_key:
                self.session.add("ArrayTables", "1")
            if self.drop_arrays:
                self.session.add("DropArrayColumns", "1")
        for item in self.items:
            item.arrays = self.arrays
        if self.arrays and self.kind == "uld" and self.items and self.items[0].table is not None:
            self._existing_child_table(self.items[0])

    def _existing_child_table(self, item):
        """Now and then a table made beforehand under the name of one of the item's child tables
        (maybe in other letter cases): some of the columns a new one would get, in other cases,
        of other declared types, with rows."""
        ar = self.array_rng
        paths = arrays.array_paths(item.source)
        if not paths or ar.random() < 0.7:
            return
        path = ar.choice(paths)
        name = case_variant(ar, arrays.child_table_name(item.table.name, path))
        if name.lower() in self.tables:
            return
        types = ["TEXT", "INTEGER", "REAL", "NUMERIC", "", "BLOB", "VARCHAR(20)", "DOUBLE", "BIGINT", "DATETIME"]
        columns = [(case_variant(ar, "_parent_id"), "TEXT"), (case_variant(ar, "_position"), "INTEGER")]
        fields = ["value", "sku", "qty", "price", "when", "ok", "x_y", "codes", "pack", "pack_w", "pack_unit", "a", "b"]
        for f in ar.sample(fields, ar.randint(1, 6)):
            columns.append((case_variant(ar, f), ar.choice(types)))
        if ar.random() < 0.5:
            ar.shuffle(columns)
        table = Table(name, columns)
        for r in range(ar.randint(0, 2)):
            table.rows.append(["pre-%d" % r if n.lower() == "_parent_id" else pre_row_value(ar, d) for n, d in columns])
        self.tables[name.lower()] = table

    def _rows_selection(self, n):
        rng = self.rng
        r = rng.random()
        if r < 0.03:
            self.load_error = "a negative row count"
            return ("Part", rng.choice([-1, 5]), rng.choice([-2, -1]))
        if r < 0.65:
            return ("All", 0, 0)
        skip = rng.choice([0, 2, 3, 10, 12, max(0, n - 1), n, n + 3])
        limit = rng.choice([0, 1, 5, 1000, n])
        return ("Part", limit, skip)

    def _selection(self, item, allow_choice=True):
        """The chosen columns: all of them, or some in another order (maybe one the first
        document lacks)."""
        rng = self.rng
        cols = item.source.columns
        if not allow_choice or not cols or rng.random() < 0.5:
            item.selected = list(cols)
            return False
        chosen = rng.sample(cols, rng.randint(1, len(cols)))
        if rng.random() < 0.4:
            late = sorted({k for d in item.docs[1:] if d.variants for k, _ in d.fields()} - set(cols) - {"_id"})
            extra = rng.choice(late) if late and rng.random() < 0.7 else "not_there"
            chosen.insert(rng.randrange(len(chosen) + 1), extra)
        chosen = [c for c in chosen if c != "" or len(chosen) > 1]
        # Every chosen name is read by name from every document; a name a document lacks
        # (or that no document has) reads "null". A choice left empty (the empty name alone,
        # dropped above) is saved as no choice at all, which the run reads as every column in
        # source order.
        item.selected = list(chosen) if chosen else list(cols)
        item.chosen_names = chosen
        return True

    def _session_columns(self, s, item, chosen):
        if chosen:
            names = item.chosen_names
            reference = item.source.columns + [n for n in names if n not in item.source.columns]
            s.source_columns([reference.index(n) for n in names], names, True)
        else:
            s.source_columns([], [], False)

    def _existing_table(self, item, name, key=None, load_type=None):
        """A table made beforehand for the item's chosen columns, in another order maybe, with
        other letter cases, extra columns and rows."""
        rng = self.rng
        names = [n if n is not None else "" for n in self._chosen_or_columns(item)]
        columns = []
        seen = set()
        for n in names:
            table_name = case_variant(rng, n) if n != "seq" else n
            if ascii_lower(table_name) in seen:
                continue
            seen.add(ascii_lower(table_name))
            declared = "INTEGER" if n == "seq" and key else choose_type(rng, value_kinds(item.docs, n))
            columns.append((table_name, declared))
        if rng.random() < 0.5:
            rng.shuffle(columns)
        for extra in range(rng.randint(0, 2)):
            columns.append(("extra_%d" % extra, rng.choice(["TEXT", "INTEGER", ""])))
        table = Table(name, columns, unique=key if load_type == "Upsert" else None)
        seqs = sorted({oracle.seq_of(d) for d in item.docs if oracle.seq_of(d) is not None})
        for r in range(rng.randint(0, 3)):
            seq_value = None
            if load_type in ("Update", "Upsert") and seqs and r % 2 == 0:
                seq_value = rng.choice(seqs)
            elif seqs or key:
                seq_value = 100000 + r
            row = [pre_row_value(rng, d, seq_value if c.lower() == "seq" else None) for c, d in columns]
            if table.unique:
                k = [c.lower() for c, _ in columns].index(table.unique.lower())
                if any(x[k] == row[k] for x in table.rows):
                    continue
            table.rows.append(row)
        return table

    def _chosen_or_columns(self, item):
        return getattr(item, "chosen_names", None) if getattr(item, "chosen_names", None) else item.source.columns

    def _dest_fields(self, item, table, auto_ok):
        rng = self.rng
        fields = []
        for n in self._chosen_or_columns(item):
            declared = table.declared(n) or ""
            name = n if rng.random() < 0.7 else case_variant(rng, n)
            if table.declared(name) is None:
                name = n
            fmt = ""
            if oracle.column_kind(declared) == "date":
                fmt = "auto detect" if auto_ok and rng.random() < 0.5 else DATE_FORMAT
            null_if = rng.choice(["", "", "", "", "N/A", "-", "none"])
            fields.append((name, fmt, null_if))
        item.dest_fields = fields
        return [(f[0], table.declared(f[0]) or "", f[1], f[2]) for f in fields]

    def _proposed_table(self, item, name):
        """The table the Create Table window proposes: normalised names, sampled types."""
        samples = item.source.sample()
        cols = item.source.columns
        chosen = self._chosen_or_columns(item)
        columns = []
        seen = set()
        for n in chosen:
            kind = oracle.sampled_kind(samples, cols.index(n)) if n in cols else "ftString"
            declared = oracle.TYPE_MAP[kind][0]
            table_name = n if ascii_lower(n) not in seen else n + "_2"
            seen.add(ascii_lower(table_name))
            columns.append((table_name, declared))
        return Table(name, columns)

    def _single_table(self, item, s, table_name):
        rng = self.rng
        chosen = self._selection(item)
        self._session_columns(s, item, chosen)
        load = rng.choice(["Append", "Replace", "Replace", "Update", "Upsert", "", None])
        if rng.random() < 0.03:
            load = "7"
            self.load_error = "an unknown load type"
        has_seq = "seq" in (self._chosen_or_columns(item) or [])
        if load in ("Update", "Upsert") and not has_seq:
            load = "Append"
        key = "seq" if load in ("Update", "Upsert") else None
        if item.source.columns and rng.random() < 0.6:
            table = self._existing_table(item, table_name, key, load)
        else:
            table = self._proposed_table(item, table_name) if item.source.columns else None
            if table is not None and key:
                table = self._existing_table(item, table_name, key, load)
        if table is None:
            table = Table(table_name, [("seq", "INTEGER"), ("name", "TEXT")])
        self.tables[table.name.lower()] = table
        item.table = table
        identity = not chosen
        fields = self._dest_fields(item, table, identity)
        if not fields:  # an empty source: the fields of the table, as the wizard saved them
            item.dest_fields = [(n, "", "") for n, _ in table.columns]
            fields = [(n, d, "", "") for n, d in table.columns]
        self.load_type = load
        return table, load, key, fields

    def _finish_single(self, s, item, table, load, key, fields):
        s.dest_table(table.name, load, key, fields)
        self.rows = self._rows_selection(len(item.docs))
        s.rows(*self.rows)
        self.items = [item]
        self.session = s

    def _configure_uld(self, readback):
        name = next(iter(self.collections))
        docs = readback[name]
        include_id = self.rng.random() < 0.4
        item = Item(name, docs, self._source(docs, include_id))
        s = sessions.Session("uld")
        table_name = "t_" + str(self.seed) if self.rng.random() < 0.7 else "Target Table"
        table, load, key, fields = self._single_table(item, s, table_name)
        tail = s.keys[-3:]
        del s.keys[-3:]
        s.add("SourceCollection", name)
        s.add("IncludeMongoID", "1" if include_id else "0")
        s.keys.extend(tail)
        self._finish_single(s, item, table, load, key, fields)

    def _configure_ulq(self, readback):
        name = next(iter(self.collections))
        docs = readback[name]
        limit = 0
        flt, spec, projection = self.queries[name]
        text = "db.%s.find(%s)" % (name, flt)
        if projection:
            text = "db.%s.find(%s, {%s})" % (name, flt, ", ".join('"%s": 1' % k for k in projection))
        if self.rng.random() < 0.3:
            limit = self.rng.choice([1, 3, 50, 200])
            text += ".limit(%d)" % limit
        if self.rng.random() < 0.2:
            text = text.replace("find(", "find(\r\n", 1)
        item = Item(name, docs, self._source(docs, False, kind="Query", limit=limit), query=text)
        s = sessions.Session("ulq")
        table, load, key, fields = self._single_table(item, s, "q_%s" % self.seed)
        tail = s.keys[-3:]
        del s.keys[-3:]
        s.add("Query", text.replace("\r\n", "{<br>}"))
        s.keys.extend(tail)
        self._finish_single(s, item, table, load, key, fields)

    def _configure_uls(self, readback):
        rng = self.rng
        names = list(self.collections)
        include_id = rng.random() < 0.3
        items = []
        for name in names:
            docs = readback[name] or []
            items.append(Item(name, docs, self._source(docs, include_id)))
        first = items[0]
        column_sets = {tuple(i.source.columns) for i in items if i.source.columns}
        map_columns = len(column_sets) > 1 or rng.random() < 0.6
        s = sessions.Session("uls")
        s.add("SelectedItems", sessions.delimited(names), raw=True)
        if map_columns:
            union = []
            for i in items:
                union += [c for c in i.source.columns if c not in union]
            chosen = rng.sample(union, rng.randint(1, len(union)))
            if rng.random() < 0.3:
                chosen.insert(0, "not_there")
            chosen = [c for c in chosen if c != ""] or [union[0]]
            reference = first.source.columns + [c for c in chosen if c not in first.source.columns]
            s.source_columns([reference.index(c) for c in chosen], chosen, True)
            for i in items:
                i.chosen_names = chosen
                i.selected = list(chosen)
        else:
            s.source_columns([], [], False)
            # The first collection with columns pairs them with the table's fields; every later
            # collection is read by those names (its other fields are not converted).
            shared = None
            for i in items:
                i.selected = list(i.source.columns) if shared is None else list(shared)
                if shared is None and i.source.columns:
                    shared = i.source.columns
        s.add("SourceCollection", names[0])
        s.add("IncludeMongoID", "1" if include_id else "0")
        load = rng.choice(["Append", "Replace", "", None, "Upsert"])
        chosen_all = first.chosen_names if map_columns else first.source.columns
        if load == "Upsert" and "seq" not in chosen_all:
            load = "Append"
        key = "seq" if load == "Upsert" else None
        merged = Item(names[0], [d for i in items for d in i.docs], first.source)
        merged.chosen_names = chosen_all
        table = self._existing_table(merged, "similar_%s" % self.seed, key, load)
        self.tables[table.name.lower()] = table
        fields = None
        for i in items:
            i.table = table
            i.chosen_names = chosen_all
            f = self._dest_fields(i, table, False) if fields is None else fields
            if fields is None:
                fields = f
                shared = i.dest_fields
            i.dest_fields = shared
        s.dest_table(table.name, load, key, fields)
        self.load_type = load
        self.rows = self._rows_selection(min(len(i.docs) for i in items))
        s.rows(*self.rows)
        self.items = items
        self.session = s

    def _plain_names(self, item):
        """Whether every column keeps its own name in a new table (no two share one)."""
        created = item.source.created_table()
        return all(c == oracle.created_name(n, item.source.flatten) for (c, _), n in zip(created, item.source.columns))

    def _configure_ula(self, readback):
        rng = self.rng
        names = list(self.collections)
        s = sessions.Session("ula")
        s.add("SelectedItems", sessions.delimited(names), raw=True)
        include_id = False
        if rng.random() < 0.4:
            include_id = rng.random() < 0.5
            s.add("Columns", "")
            s.add("SelectedColumnNames", "")
            s.add("MapColumns", "0")
            s.add("SourceCollection", names[0])
            s.add("IncludeMongoID", "1" if include_id else "0")
        s.add("DestSchema", "")
        load = rng.choice(["Append", "Replace", "", None, "0", "1"])
        if load is not None:
            s.add("LoadType", load)
        self.load_type = {"0": "Replace", "1": "Append", None: ""}.get(load, load)
        table_maps = []
        fields_maps = []
        items = []
        for name in names:
            docs = readback[name] or []
            item = Item(name, docs, self._source(docs, include_id))
            item.selected = list(item.source.columns)
            items.append(item)
            r = rng.random()
            normal = oracle.normalize_name(name)
            if r < 0.7 or not item.source.columns or name in ("k.1", "k_1"):
                table_maps.append("-1;%s;To Be Created" % name)
                item.created = True
                item.table_name = normal
                # k.1 claims the table k_1 once its table is made; an empty k.1 fails first
                # (no columns to make a table of) and leaves k_1 its own table.
                if name == "k_1" and any(i.collection == "k.1" and i.source.columns for i in items):
                    item.fails = "a second item of the run would write table k_1"
            elif r < 0.85 and self._plain_names(item):
                # "To Be Created", but a table of that name exists already (maybe in other case)
                table_maps.append("-1;%s;To Be Created" % name)
                created = item.source.created_table()
                columns = [(case_variant(rng, c), t[0]) for c, t in created]
                rng.shuffle(columns)
                table = Table(case_variant(rng, normal), columns)
                table.rows = [[pre_row_value(rng, d) for _, d in columns] for _ in range(rng.randint(0, 2))]
                self.tables[table.name.lower()] = table
                item.table = table
                item.by_name = True
            else:
                dest = "into_%d" % len(table_maps)
                table_maps.append("-1;%s;%s" % (name, dest))
                table = self._existing_table(item, dest)
                self.tables[dest.lower()] = table
                item.table = table
                rows = []
                chosen = []
                for c in item.source.columns:
                    include = rng.random() < 0.8 or not chosen
                    target = c != "" and table.declared(c) is not None
                    if include and target:
                        tname = [n for n, _ in table.columns if same_name(n, c)][0]
                        rows.append("-1;%s;%s;;0" % (c, case_variant(rng, tname)))
                        chosen.append(c)
                    else:
                        rows.append("0;%s;;;0" % c)
                if not chosen:
                    item.fails = "no column mapped"
                item.selected = chosen
                item.chosen_names = chosen
                item.dest_fields = [(r.split(";")[2], "", "") for r in rows if r.startswith("-1;")]
                fields_maps.append("%s=%s" % (name, "|".join(rows)))
        s.add("Collections", sessions.delimited(names), raw=True)
        s.add("TableMaps", "|".join(table_maps))
        s.add("FieldsMaps", sessions.delimited(fields_maps), raw=True)
        self.rows = self._rows_selection(min([len(i.docs) for i in items] or [0]))
        s.rows(*self.rows)
        self.items = items
        self.session = s
        if rng.random() < 0.3:
            self.runs = 2
