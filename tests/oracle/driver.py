#!/usr/bin/env python3
"""The differential conversion test: seeded collections, each run through the built program with
one of the four conversion kinds, every stored cell compared with the oracle's prediction and
every rejected row accounted for (rejected-row files, the log's counts, the exit status).

    driver.py --quarnel PATH --server HOST:PORT [--seeds 1,2,3 | --count N --seed S]
              [--kinds uld,ulq,uls,ula] [--fake-every K] [--work DIR] [--keep] [--max-report N]

Seeds name scenarios: seed S uses kind number S modulo the number of --kinds and, when S
modulo K is K - 1, the scripted fake server instead of the real one. With --count the driver runs scenarios from
--seed on until at least N collections were converted. Exit status 0 when every scenario
matched, 1 otherwise.
"""
import argparse
import collections
import csv
import io
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
pymongo = None  # imported by main, from the path the test server asks for

import arrays  # noqa: E402
import expectation  # noqa: E402
import fake_server  # noqa: E402
import generator  # noqa: E402
import oracle  # noqa: E402
import scenarios  # noqa: E402

OPTION_KEYS = ("SampleSize", "DocumentOrder", "FlattenDepth", "TypedJson", "ArrayTables", "DropArrayColumns")
EXTENSIONS = {"uld": ".uld", "ulq": ".ulq", "uls": ".uls", "ula": ".ula"}
LINE = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})\] (.*)$")
FINISH = re.compile(r"^(-?\d+) records    Elapsed: [0-9:]+(?:\.  (\d+) rows can not convert\.)?$")


class Figures:
    def __init__(self):
        self.scenarios = 0
        self.collections = 0
        self.documents = 0
        self.cells = 0
        self.rows = 0
        self.rejected = collections.Counter()
        self.failed_items = collections.Counter()
        self.by_kind = collections.Counter()
        self.options = collections.Counter()   # scenarios by the source options they set
        self.child_tables = 0
        self.child_rows = 0
        self.child_cells = 0

    def show(self):
        print("figures: %d scenarios (%s), %d collections, %d documents, %d rows written, %d cells compared"
              % (self.scenarios, ", ".join("%s %d" % kv for kv in sorted(self.by_kind.items())),
                 self.collections, self.documents, self.rows, self.cells))
        if self.child_tables:
            print("child tables: %d checked, %d rows written, %d cells compared" % (
                self.child_tables, self.child_rows, self.child_cells))
        if self.options:
            print("source options: %s" % ", ".join("%s %d" % kv for kv in sorted(self.options.items())))
        total = sum(self.rejected.values())
        print("rows rejected: %d%s" % (total, "".join("\n  %6d  %s" % (n, r) for r, n in self.rejected.most_common())))
        if self.failed_items:
            print("items failed as expected: %d%s" % (sum(self.failed_items.values()), "".join(
                "\n  %6d  %s" % (n, r) for r, n in self.failed_items.most_common())))


# ---- the source side ---------------------------------------------------------------------------

class RealServer:
    def __init__(self, address, name=""):
        from bson.raw_bson import RawBSONDocument
        self.name = name
        self.refused = 0
        self.raw = RawBSONDocument
        host, port = address.rsplit(":", 1)
        self.host, self.port = host, int(port)
        self.client = pymongo.MongoClient(host, self.port, directConnection=True,
                                          document_class=RawBSONDocument, serverSelectionTimeoutMS=10000)

    def seed(self, sc):
        self.client.drop_database(sc.database)
        db = self.client[sc.database]
        for name, docs in sc.collections.items():
            if docs is None:
                continue
            if docs:
                # In order, so that the server's natural order is the generated one; a document
                # the server refuses is left out and counted.
                raws = [self.raw(generator.encode(d)) for d in docs]
                while raws:
                    try:
                        db[name].insert_many(raws, ordered=True)
                        raws = []
                    except pymongo.errors.BulkWriteError as e:
                        failed = e.details["writeErrors"][0]["index"]
                        self.refused += 1
                        raws = raws[failed + 1:]
            else:
                db.create_collection(name)

    def read(self, sc):
        out = {}
        db = self.client[sc.database]
        for name, docs in sc.collections.items():
            if docs is None:
                out[name] = None
                continue
            spec, projection = {}, None
            if sc.kind == "ulq":
                _, spec, projection = sc.queries[name]
            raws = [r.raw for r in db[name].find(spec, {k: 1 for k in projection} if projection else None)]
            out[name] = [oracle.SourceDoc(i + 1, raw) for i, raw in enumerate(raws)]
        return out

    def drop(self, sc):
        self.client.drop_database(sc.database)


class FakeSource:
    def __init__(self, sc):
        databases = {sc.database: {n: [generator.encode(d) for d in docs] for n, docs in sc.collections.items()
                                   if docs is not None}}
        self.server = fake_server.FakeMongo(databases, wire_version=sc.wire_version)
        self.host = "127.0.0.1"
        self.port = self.server.start()
        self.databases = databases

    def read(self, sc):
        out = {}
        for name, docs in sc.collections.items():
            raws = self.databases[sc.database].get(name) if docs is not None else None
            out[name] = None if raws is None else [oracle.SourceDoc(i + 1, r) for i, r in enumerate(raws)]
        return out

    def stop(self):
        self.server.stop()


# ---- the target side ---------------------------------------------------------------------------

def quoted(name):
    return "[" + name + "]"


def indexes(path):
    """The indexed columns of every table: {lower name: [[column, ...] per index]}."""
    out = {}
    if not os.path.exists(path):
        return out
    db = sqlite3.connect(path)
    try:
        for name, table in db.execute("select name, tbl_name from sqlite_master where type = 'index'"):
            cols = [r[2] for r in db.execute("pragma index_info(%s)" % quoted(name))]
            out.setdefault(table.lower(), []).append(cols)
    finally:
        db.close()
    return out


def snapshot(path):
    """Every table of the SQLite file: {lower name: (name, [(column, declared)], [rows])}."""
    out = {}
    if not os.path.exists(path):
        return out
    db = sqlite3.connect(path)
    try:
        for (name,) in db.execute("select name from sqlite_master where type = 'table' and name <> 'sqlite_sequence'"):
            cols = [(r[1], r[2]) for r in db.execute("pragma table_info(%s)" % quoted(name))]
            rows = [tuple(r) for r in db.execute("select * from %s order by rowid" % quoted(name))]
            out[name.lower()] = (name, cols, rows)
    finally:
        db.close()
    return out


def make_tables(path, tables):
    db = sqlite3.connect(path)
    for t in tables.values():
        if t.by_program:
            continue
        db.execute(t.ddl())
        for row in t.rows:
            db.execute("insert into %s values (%s)" % (quoted(t.name), ",".join("?" * len(row))), row)
    db.commit()
    db.close()


# ---- the log -------------------------------------------------------------------------------------

def parse_log(path):
    entries = []
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f.read().split("\n"):
            line = line.rstrip("\r")
            m = LINE.match(line)
            if m:
                entries.append(m.group(2))
            elif entries:
                entries[-1] += "\n" + line
    return entries


UNMAPPED = re.compile(r"^\d+ documents? of .* carr(?:y|ies) fields that no column takes, not converted: ")


DISCOVERY = re.compile(r"^Field discovery of .*: \d+ documents read")
CHILD_TABLES = re.compile(r"^Arrays of .* go to the child tables: ")


def item_notices(entries):
    """Per item event: the field discovery's lines logged before it (after the previous item's
    end), the lines on fields that no column takes logged after it and the lines naming its
    child tables."""
    before, after, children = [[]], [], [[]]
    for e in entries:
        if FINISH.match(e) or e == "Convert Failed":
            after.append([])
            before.append([])
            children.append([])
        elif UNMAPPED.match(e) and after:
            after[-1].append(e)
        elif DISCOVERY.match(e):
            before[-1].append(e)
        elif CHILD_TABLES.match(e):
            children[-1].append(e)
    return before, after, children


def item_events(entries):
    """Per item in order: ("finish", converted, errors, source, dest) or ("failed", message)."""
    events = []
    for i, e in enumerate(entries):
        m = FINISH.match(e)
        if m:
            src = entries[i - 2] if i >= 2 else ""
            dst = entries[i - 1] if i >= 1 else ""
            events.append(("finish", int(m.group(1)), int(m.group(2) or 0), src, dst))
        elif e == "Convert Failed":
            events.append(("failed", "\n".join(entries[i + 1:i + 3])))
    return events


# ---- comparing -----------------------------------------------------------------------------------

class Report:
    def __init__(self, sc, limit):
        self.sc = sc
        self.limit = limit
        self.problems = []

    def add(self, text):
        self.problems.append(text)

    def show(self):
        head = "seed %s kind %s%s" % (self.sc.seed, self.sc.kind,
                                       " (fake server, wire %d)" % self.sc.wire_version if self.sc.fake else "")
        print("FAIL %s: %d discrepancies" % (head, len(self.problems)))
        for p in self.problems[:self.limit]:
            print("  - " + p.replace("\n", "\n    "))
        if len(self.problems) > self.limit:
            print("  ... %d more" % (len(self.problems) - self.limit))


def where(row):
    doc = row.doc
    seq = oracle.seq_of(doc)
    element = getattr(row, "element", None)
    return "%s %r document #%d%s%s" % (
        "collection" if element is None else "array", row.item_name, doc.position,
        "" if seq is None else " (seq %d)" % seq, "" if element is None else " element %d" % element)


def row_matches(row, actual, columns):
    for k, col in enumerate(columns):
        alts = row.cells.get(scenarios.ascii_lower(col))
        if alts is None:
            alts = [oracle.Alt(None)]
        if not any(a.matches(actual[k]) for a in alts):
            return False
    return True


def text_difference(alts, actual):
    """For two long texts that differ: where, with a little context on both sides."""
    if not isinstance(actual, str):
        return ""
    for a in alts:
        if isinstance(a.value, str) and len(a.value) > 60:
            e = a.value
            k = next((i for i in range(min(len(e), len(actual))) if e[i] != actual[i]), min(len(e), len(actual)))
            lo = max(0, k - 20)
            return "; first difference at character %d: expected ...%r..., actual ...%r..." % (
                k, e[lo:k + 40], actual[lo:k + 40])
    return ""


def cell_problems(row, actual, columns):
    out = []
    for k, col in enumerate(columns):
        alts = row.cells.get(scenarios.ascii_lower(col)) or [oracle.Alt(None)]
        if not any(a.matches(actual[k]) for a in alts):
            src = row.source_cells.get(scenarios.ascii_lower(col), "")
            out.append("%s column %r: expected %s, actual %s%s%s" % (
                where(row), col, oracle.show_alts(alts), oracle.show_value(actual[k]),
                "" if not src else " (source value %s)" % src, text_difference(alts, actual[k])))
    return out


def exact_alignment(rows, actual, columns, logged=None):
    """The in-order pairing of expected rows with the actual new rows, every row that must be
    there matched exactly; None when there is none. A row that may have been rejected takes the
    actual row it matches, unless `logged` (item index -> the records the log counts for it)
    says its item has all its rows already: equal rows of several items (or of one item's
    documents that may or may not have been refused) are then credited as the log counts them."""
    written = {}
    credited = collections.Counter()
    j = 0
    for row in rows:
        if row.reject == "must":
            written[id(row)] = False
            continue
        full = logged is not None and row.reject == "may" and credited[row.item] >= logged.get(row.item, 0)
        if j < len(actual) and not full and row_matches(row, actual[j], columns):
            written[id(row)] = True
            if logged is not None:
                credited[row.item] += 1
            j += 1
        elif row.reject == "may":
            written[id(row)] = False
        else:
            return None
    return written if j == len(actual) else None


def align(rows, actual, columns, report, table, logged=None):
    """Matches expected rows (in order) with the actual new rows; returns {row id: written?}.

    Exact matches in order are taken first (as the log counts the items' rows where several
    pairings fit); when anything differs, a best alignment pairs each actual row with the
    expected row it resembles most (same seq, most equal cells), so that one wrong or missing
    row does not shift every later comparison."""
    for counts in ([logged, None] if logged is not None else [None]):
        written = exact_alignment(rows, actual, columns, counts)
        if written is not None:
            return written
    return best_alignment(rows, actual, columns, report, table)


def similarity(row, actual, columns):
    score = 0
    for k, col in enumerate(columns):
        alts = row.cells.get(scenarios.ascii_lower(col)) or [oracle.Alt(None)]
        if any(a.matches(actual[k]) for a in alts):
            score += 2 if scenarios.ascii_lower(col) != "seq" else 1000
    return score - len(columns)


def best_alignment(rows, actual, columns, report, table):
    candidates = [r for r in rows if r.reject != "must"]
    written = {id(r): False for r in rows}
    n, m = len(candidates), len(actual)
    full = [[row_matches(r, a, columns) for a in actual] for r in candidates]
    # A row that may have been rejected gives way to one that must be there when both match.
    sim = [[((100000 if candidates[i].reject == "no" else 99990) if full[i][k]
             else similarity(candidates[i], actual[k], columns)) for k in range(m)]
           for i in range(n)]
    best = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for k in range(m - 1, -1, -1):
            options = [best[i + 1][k], best[i][k + 1]]
            if sim[i][k] > 0:
                options.append(sim[i][k] + best[i + 1][k + 1])
            best[i][k] = max(options)
    i = k = 0
    while i < n or k < m:
        if i < n and k < m and sim[i][k] > 0 and best[i][k] == sim[i][k] + best[i + 1][k + 1]:
            row = candidates[i]
            written[id(row)] = True
            if not full[i][k]:
                for p in cell_problems(row, actual[k], columns):
                    report.add("table %r: %s" % (table, p))
            i += 1
            k += 1
        elif i < n and (k == m or best[i][k] == best[i + 1][k]):
            row = candidates[i]
            if row.reject == "no":
                report.add("table %r: %s is missing (no row was written for it)" % (table, where(row)))
            i += 1
        else:
            report.add("table %r: an extra row that no source document explains: %r" % (
                table, tuple(oracle.show_value(v)[:40] for v in actual[k][:8])))
            k += 1
    return written


def compare_keyed(te, pre_rows, actual, columns, report):
    """Update and upsert: the final rows, compared by their "seq" key."""
    key = [scenarios.ascii_lower(c) for c in columns].index("seq")
    expected = {}
    optional = set()   # keys that only a row which may be rejected brings
    for r in pre_rows:
        expected[r[key]] = [[oracle.Alt(v)] for v in r]
    mine = {}
    refused = {}
    for row in te.rows:
        if row.reject == "must":
            refused[row.key] = row
            continue
        k = row.key
        if te.mode == "update" and k not in expected:
            mine[id(row)] = None   # matches nothing: changes nothing
            continue
        new = []
        for c, col in enumerate(columns):
            alts = row.cells.get(scenarios.ascii_lower(col))
            if te.mode == "update" and (alts is None or scenarios.ascii_lower(col) == "seq"):
                alts = expected[k][c]
            new.append(alts if alts is not None else [oracle.Alt(None)])
        mine[id(row)] = new
        if row.reject == "may":
            if k in expected:
                new = [a + b for a, b in zip(new, expected[k])]
            else:
                optional.add(k)
        expected[k] = new
    got = {r[key]: r for r in actual}
    for k, cells in expected.items():
        if k not in got:
            if k not in optional:
                report.add("table %r: the row with seq %r is missing" % (te.table.name, k))
            continue
        for c, col in enumerate(columns):
            if not any(a.matches(got[k][c]) for a in cells[c]):
                report.add("table %r: row seq %r column %r: expected %s, actual %s" % (
                    te.table.name, k, col, oracle.show_alts(cells[c]),
                    oracle.show_value(got[k][c])))
    for k in got:
        if k not in expected:
            if k in refused:
                report.add("table %r: %s was written, expected it rejected: %s" % (
                    te.table.name, where(refused[k]), refused[k].reason))
            else:
                report.add("table %r: an extra row with seq %r" % (te.table.name, k))
    written = {}
    # A row that a later row of the same key overwrites leaves no trace of its own.
    overwritten = set()
    last = {}
    for row in te.rows:
        if row.reject != "must":
            if row.key in last:
                overwritten.add(last[row.key])
            last[row.key] = id(row)
    for row in te.rows:
        new = mine.get(id(row), False)
        if new is False:
            written[id(row)] = False
        elif row.reject == "may" and id(row) in overwritten:
            written[id(row)] = None   # written or rejected, a later row of its key replaced it
        elif new is None and row.reject == "may":
            written[id(row)] = None   # matches nothing either way: written or rejected is not seen
        elif new is None or row.reject == "no":
            written[id(row)] = True
        else:
            got_row = got.get(row.key)
            written[id(row)] = got_row is not None and all(
                any(a.matches(got_row[c]) for a in new[c]) for c in range(len(columns)))
    return written


def read_bad_files(folder):
    out = {}
    base = os.path.join(folder, "Quarnel")
    if not os.path.isdir(base):
        return out
    for root, _, files in os.walk(base):
        for f in files:
            if f.endswith("_bad.csv"):
                with open(os.path.join(root, f), "rb") as fh:
                    data = fh.read()
                text = data.decode("utf-8-sig", errors="replace")
                lines = [x for x in text.split("\r\n") if x != ""]
                out[os.path.relpath(os.path.join(root, f), base)] = lines
    return out


def bad_file_names(item):
    if item.query:
        before = item.query.split(".find")[0]
        return {before + "_bad.csv", item.collection + "_bad.csv", "db." + item.collection + "_bad.csv"}
    return {item.collection + "_bad.csv"}


def check_run(sc, before, after, log_entries, status, bad_files, figures, report, after_indexes=None):
    items, tables = expectation.expect_run(sc, existing_tables(sc, before))
    for ie in items:
        for r in ie.rows:
            r.item_name = ie.item.collection
    events = item_events(log_entries)
    discoveries, notices, child_lines = item_notices(log_entries)
    if sc.load_error:
        if status != 2:
            report.add("the session cannot load (%s): exit status %d, expected 2" % (sc.load_error, status))
        for name, (tname, _, rows) in after.items():
            if name not in before or before[name][2] != rows:
                report.add("table %r changed although the session cannot load (%s)" % (tname, sc.load_error))
        return
    if len(events) != len(items):
        report.add("the log reports %d items, the session has %d; log:\n%s" % (
            len(events), len(items), "\n".join(log_entries[-12:])))
        return
    # Items first: an item that failed unexpectedly (or converted unexpectedly) leaves its table
    # out of the cell comparison, since nothing after that point can be predicted.
    diverged = set()
    outcome_ok = True
    for ie, ev in zip(items, events):
        name = ie.item.collection
        if ev[0] == "failed":
            outcome_ok = False
            if not ie.fails:
                report.add("item %d (%r) failed, expected it to convert: %s" % (ie.index, name, ev[1]))
                diverged.add(id(ie))
            else:
                figures.failed_items[reason_class(ie.fails)] += 1
        elif ie.fails:
            report.add("item %d (%r) converted, expected it to fail: %s" % (ie.index, name, ie.fails))
            diverged.add(id(ie))
        elif not ie.item.query and ev[3] != "Form Mongo Collection: " + name:
            report.add("item %d read another source: the log names %r, the session's collection is %r" % (
                ie.index, ev[3], name))
            diverged.add(id(ie))
    skipped = {ie.table.name.lower() for ie in items if id(ie) in diverged and ie.table is not None}
    logged_records = {ie.index: ev[1] for ie, ev in zip(items, events) if ev[0] != "failed"}
    written = {}
    for name, te in tables.items():
        actual = after.get(name)
        pre = before.get(name)
        if name in skipped:
            continue
        if actual is None:
            if te.touched:
                report.add("table %r was not found after the run" % te.table.name)
            continue
        tname, columns, rows = actual
        if te.table.by_program and pre is None:
            check_created(te.table, columns, report)
        pre_rows = pre[2] if pre is not None else []
        col_names = [c for c, _ in columns]
        if not te.touched:
            if rows != pre_rows:
                report.add("table %r changed although no item converted into it" % tname)
            continue
        if te.mode == "insert":
            keep = [] if te.emptied else pre_rows
            if rows[:len(keep)] != keep:
                report.add("table %r: the rows present before the run changed (%d before, first now %r)" % (
                    tname, len(keep), rows[:1]))
            written.update(align(te.rows, rows[len(keep):], col_names, report, tname, logged_records))
        else:
            written.update(compare_keyed(te, pre_rows, rows, col_names, report))
        figures.cells += sum(len(col_names) for r in te.rows if written.get(id(r)))
    for ie, ev in zip(items, events):
        if ev[0] == "failed" or id(ie) in diverged or ie.table is None or ie.table.name.lower() in skipped:
            continue
        name = ie.item.collection
        rows_written = sum(1 for r in ie.rows if written.get(id(r)))
        unseen = sum(1 for r in ie.rows if id(r) in written and written[id(r)] is None)
        rejected = [r for r in ie.rows if written.get(id(r), False) is False]
        if not (rows_written <= ev[1] <= rows_written + unseen and ev[1] + ev[2] == rows_written + unseen + len(rejected)):
            report.add("item %d (%r): the log counts %d records and %d rejected rows; the table holds %d "
                       "of its rows and %d were rejected%s" % (ie.index, name, ev[1], ev[2], rows_written, len(rejected),
                                                             " (%d more either way)" % unseen if unseen else ""))
        for r in rejected:
            if r.reject != "no":
                figures.rejected[reason_class(r.reason)] += 1
        figures.rows += rows_written
        if ev[2] > 0:
            outcome_ok = False
        check_bad_file(ie, rejected, bad_files, report, unseen)
        found = ie.item.source.discovered
        if found is not None:
            expected = "Field discovery of %s: %d documents read, %d fields found, %d columns" % (
                name, found[0], found[1], len(ie.item.source.columns))
            if discoveries[ie.index] != [expected]:
                report.add("item %d (%r): the field discovery logged %s, expected %r" % (
                    ie.index, name, " / ".join(map(repr, discoveries[ie.index])) or "nothing", expected))
        te = tables[ie.table.name.lower()]
        logged = child_lines[ie.index] if ie.index < len(child_lines) else []
        expected = [arrays.tables_line(name, ie.children)] if ie.children else []
        if logged != expected:
            report.add("item %d (%r): the log's line on child tables is %s, expected %s" % (
                ie.index, name, " / ".join(map(repr, logged)) or "missing", " / ".join(map(repr, expected)) or "none"))
        logged = notices[ie.index] if ie.index < len(notices) else []
        own = re.compile(r"\d+ documents? of %s carr" % re.escape(name))
        logged, logged_children = [x for x in logged if own.match(x)], [x for x in logged if not own.match(x)]
        check_child_notices(ie, te, written, logged_children, report)
        if ie.unmapped is not None:
            if logged != ([ie.unmapped] if ie.unmapped else []):
                report.add("item %d (%r): the log's line on fields that no column takes is %s, expected %s" % (
                    ie.index, name, " / ".join(map(repr, logged)) or "missing",
                    repr(ie.unmapped) if ie.unmapped else "none"))
    check_child_tables(items, events, diverged, skipped, tables, written, before, after, after_indexes or {},
                       figures, report)
    if not diverged:
        # No other table appears: a child table only for an item whose arrays go to them (an
        # item that fails may have made its own before it stopped).
        known = set(tables) | {c.name.lower() for ie in items for c in ie.children}
        failing = [arrays.child_table_name(ie.table.name if ie.table is not None else ie.item.collection, "").lower()
                   for ie in items if ie.fails]
        for lower, (tname, _, _) in after.items():
            if lower not in before and lower not in known and not any(lower.startswith(f) for f in failing):
                report.add("the run made the table %r, which no item explains" % tname)
    expected_status = 0 if outcome_ok else 1
    if status != expected_status:
        report.add("exit status %d, expected %d" % (status, expected_status))


def children_written(ie, te, row, written):
    """Whether the run wrote the child rows of a parent row: it wrote the row (in an update, one
    that was there to update)."""
    if not written.get(id(row)):
        return False
    return te.mode != "update" or row.key in ie.pre_keys


def check_child_notices(ie, te, written, logged, report):
    """The log's lines on element fields no child column takes: counted over the parent rows
    written (in an update also those that changed no row, and maybe those that may have been
    rejected with nothing in the table to tell), or over every decodable document read (a
    rejected row's elements are counted too)."""
    logged = list(logged)
    for child in ie.children:
        converted, unseen, read = [], [], []
        for row in ie.rows:
            for s, _, carried in row.children:
                if s is child:
                    read += carried
                    w = written.get(id(row))
                    (converted if w else unseen if w is None and id(row) in written else []).extend(carried)
        accepted = {arrays.unmapped_text(ie.item.collection, child.path, converted),
                    arrays.unmapped_text(ie.item.collection, child.path, converted + unseen),
                    arrays.unmapped_text(ie.item.collection, child.path, read)}
        hit = next((x for x in logged if x in accepted), None)
        partial = [arrays.unmapped_text(ie.item.collection, child.path, counted_to_refusal(ie, child, written, u))
                   for u in (False, True)]
        partial = next((x for x in partial if x and x in logged), None)
        if hit is not None:
            logged.remove(hit)
        elif partial:
            logged.remove(partial)
            report.add("item %d (%r): the line on fields no column of %s takes counts the elements of a "
                       "rejected document up to the first one refused (and none of a document its own cells "
                       "reject): %r, expected %s" % (ie.index, ie.item.collection, child.name, partial,
                                                    " or ".join(map(repr, sorted(accepted)))))
        elif "" not in accepted:
            report.add("item %d (%r): the log lacks the line on fields no column of %s takes: %s" % (
                ie.index, ie.item.collection, child.name, " or ".join(map(repr, sorted(accepted)))))
    for x in logged:
        report.add("item %d (%r): an unexpected line on fields that no column takes: %r" % (
            ie.index, ie.item.collection, x))


def counted_to_refusal(ie, child, written, unseen_written):
    """The element fields counted when a document's elements are counted as they are converted:
    all of a written document, none of one its own cells reject, and of one a child cell rejects
    those up to the element refused (child tables in order)."""
    out = []
    for row in ie.rows:
        w = written.get(id(row))
        if w or (unseen_written and w is None and id(row) in written and not row.reason.startswith("child table ")):
            out += [c for s, _, carried in row.children if s is child for c in carried]
            continue
        if not row.reason.startswith("child table "):
            continue
        for s, child_rows, carried in row.children:
            stop = next((k for k, r in enumerate(child_rows)
                         if any(a.anything for alts in r.cells.values() for a in alts)), None)
            if s is child:
                out += carried if stop is None else carried[:stop + 1]
            if stop is not None:
                break
    return out


def check_child_tables(items, events, diverged, skipped, tables, written, before, after, after_indexes,
                       figures, report):
    """Every child table of the items that converted: its name, columns, declared types and
    index when the run made it, and its rows: those present before (unless emptied or
    rewritten), then one per element of the arrays of the parent rows written."""
    groups = collections.OrderedDict()
    for ie, ev in zip(items, events):
        if not ie.children or ev[0] == "failed" or id(ie) in diverged or ie.table is None:
            continue
        if ie.table.name.lower() in skipped:
            continue
        te = tables[ie.table.name.lower()]
        for child in ie.children:
            g = groups.get(child.name.lower())
            if g is None:
                g = groups[child.name.lower()] = {"child": child, "rows": [], "emptied": te.emptied, "mode": te.mode,
                                                 "rewritten": []}
            for row in ie.rows:
                # A parent row that may have been rejected leaves its child rows open: which of
                # several rows that look alike the run left out, the parent table cannot tell.
                uncertain = row.reject == "may" and te.mode != "update"
                if not uncertain and not children_written(ie, te, row, written):
                    continue
                for s, child_rows, _ in row.children:
                    if s is child:
                        for c in child_rows:
                            c.reject = "may" if uncertain else "no"
                        g["rows"] += child_rows
                        if te.mode != "insert" and s.parent_id_column is not None:
                            g["rewritten"].append(arrays.parent_id_alts(row.doc, ie.item.typed_json))
    for lower, g in groups.items():
        child = g["child"]
        actual = after.get(lower)
        figures.child_tables += 1
        if actual is None:
            report.add("child table %r (of the field %r) was not found after the run" % (child.name, child.path))
            continue
        tname, columns, rows = actual
        col_names = [c for c, _ in columns]
        if child.created and lower not in before:
            if tname != child.name:
                report.add("child table %r was created as %r" % (child.name, tname))
            check_created(child, columns, report)
            pid = child.parent_id_column
            if pid is not None and not any(cols and scenarios.same_name(cols[0], pid)
                                           for cols in after_indexes.get(lower, [])):
                report.add("child table %r has no index on %s" % (tname, pid))
        pre = [] if g["emptied"] or lower not in before else before[lower][2]
        if g["rewritten"] and pre:
            k = [scenarios.ascii_lower(c) for c in col_names].index(scenarios.ascii_lower(child.parent_id_column))
            pre = [r for r in pre if not any(a.matches(r[k]) for alts in g["rewritten"] for a in alts)]
        if rows[:len(pre)] != pre:
            report.add("child table %r: the rows present before the run changed (%d kept, first now %r)" % (
                tname, len(pre), rows[:1]))
        got = align(g["rows"], rows[len(pre):], col_names, report, tname)
        n = sum(1 for r in g["rows"] if got.get(id(r)))
        figures.child_rows += n
        figures.child_cells += n * len(col_names)


def reason_class(reason):
    """The reason of a rejected row or a failed item without the details of the one case."""
    m = re.match(r"the document cannot be decoded \((.*)\)$", reason)
    if m:
        detail = re.sub(r"\d+", "N", m.group(1)).replace("UUID of N bytes", "UUID of a length other than 16")
        return "document cannot be decoded: " + detail
    m = re.match(r"column .* refuses .*'(?: is not a valid (integer|floating point) value)$", reason)
    if m:
        return "a text that no %s reads" % {"integer": "integer column", "floating point": "floating-point column"}[m.group(1)]
    if reason.startswith("child table "):
        return "a value a child table column refuses"
    if " refuses " in reason:
        return "a value the target column refuses"
    if reason.startswith("Error: Skip rows") or reason.startswith("Skip rows"):
        return "a skip past the end of the source"
    return reason


def check_bad_file(ie, rejected, bad_files, report, unseen=0):
    """unseen: rows that may have been rejected, with nothing in the table to tell."""
    names = bad_file_names(ie.item)
    found = [f for f in bad_files if os.path.basename(f) in names]
    lines = [line for f in found for line in bad_files[f]]
    if not rejected:
        if found and len(lines) > unseen:
            report.add("item %d (%r): rejected-row file %s holds %d lines, no row was rejected" % (
                ie.index, ie.item.collection, found[0], len(lines)))
        return
    if not found:
        report.add("item %d (%r): %d rows were rejected, no rejected-row file (%s) was written; files: %s" % (
            ie.index, ie.item.collection, len(rejected), " or ".join(sorted(names)), sorted(bad_files)))
        return
    if not len(rejected) <= len(lines) <= len(rejected) + unseen:
        report.add("item %d (%r): the rejected-row file holds %d lines for %d rejected rows (%s)" % (
            ie.index, ie.item.collection, len(lines), len(rejected),
            "; ".join("#%d %s" % (r.doc.position, r.reason) for r in rejected[:5])))
    parsed = [next(csv.reader(io.StringIO(line))) for line in lines]
    for r in rejected:
        if r.bad_fields is None:
            continue
        hit = next((k for k, fields in enumerate(parsed) if fields is not None and len(fields) == len(r.bad_fields)
                    and all(a.matches(f) for a, f in zip(r.bad_fields, fields))), None)
        if hit is None:
            report.add("item %d (%r): the rejected-row file lacks the line of %s: %s" % (
                ie.index, ie.item.collection, where(r), ",".join('"%s"' % a.show()[:60] for a in r.bad_fields)[:300]))
        else:
            parsed[hit] = None


def check_created(table, columns, report):
    expected = table.columns
    names = [c for c, _ in columns]
    if [n for n, _ in expected] != names:
        report.add("table %r was created with the columns %r, expected %r" % (table.name, names, [n for n, _ in expected]))
        return
    for (n, types), (_, actual) in zip(expected, columns):
        if actual.lower() not in [t.lower() for t in types]:
            report.add("table %r column %r was created as %r, expected %s" % (table.name, n, actual, " or ".join(types)))


def existing_tables(sc, before):
    out = {}
    for lower, (name, cols, rows) in before.items():
        t = sc.tables.get(lower)
        if t is None:
            t = scenarios.Table(name, cols, rows=rows, by_program=True)
        else:
            t = scenarios.Table(name, cols, unique=t.unique, rows=rows)
        out[lower] = t
    return out


# ---- one scenario --------------------------------------------------------------------------------

def run_scenario(args, seed, kind, fake, real, figures):
    sc = scenarios.Scenario(seed, kind, fake, frozenset(generator.LACKS.get(real.name, {})))
    sc.generate()
    source = FakeSource(sc) if fake else real
    try:
        if not fake:
            source.seed(sc)
        sc.readback = source.read(sc)
        sc.configure(sc.readback)
        work = os.path.join(args.work, "%s_%s%s" % (kind, seed, "_fake" if fake else ""))
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "config"))
        os.makedirs(os.path.join(work, "documents"))
        db_path = os.path.join(work, "target.db")
        sqlite3.connect(db_path).close()
        make_tables(db_path, sc.tables)
        session_path = os.path.join(work, "run" + EXTENSIONS[kind])
        with open(session_path, "w", encoding="utf-8", newline="") as f:
            f.write(sc.session.text(source.host, source.port, sc.database, db_path))
        report = Report(sc, args.max_report)
        for run in range(sc.runs):
            before = snapshot(db_path)
            log_path = os.path.join(work, "run%d.log" % run)
            bad_dir = os.path.join(work, "documents")
            shutil.rmtree(os.path.join(bad_dir, "Quarnel"), ignore_errors=True)
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DOCUMENTS_DIR=bad_dir,
                       LC_ALL="C", LANG="C")
            try:
                proc = subprocess.run([args.quarnel, "session=" + session_path, "logfile=" + log_path], env=env,
                                      capture_output=True, timeout=args.timeout)
                status = proc.returncode
            except subprocess.TimeoutExpired:
                report.add("run %d did not end within %d s" % (run, args.timeout))
                break
            # A session that cannot load stops the run with its error, which also goes to
            # standard error; any other output there is a fault.
            if proc.stderr.strip() and not (sc.load_error and proc.stderr.startswith(b"[error]\t")):
                report.add("run %d wrote to stderr: %s" % (run, proc.stderr.decode(errors="replace")[-2000:]))
            after = snapshot(db_path)
            after_indexes = indexes(db_path)
            entries = parse_log(log_path)
            bad_files = read_bad_files(bad_dir)
            trial = Report(sc, args.max_report)
            trial_figures = Figures()
            check_run(sc, before, after, entries, status, bad_files, trial_figures, trial, after_indexes)
            report.problems += ["run %d: %s" % (run, p) for p in trial.problems] if sc.runs > 1 else trial.problems
            merge(figures, trial_figures)
        figures.scenarios += 1
        figures.by_kind[kind + (" (fake)" if fake else "")] += 1
        for key, value in (sc.session.keys if sc.session is not None else []):
            if key in OPTION_KEYS:
                figures.options[key if key != "SampleSize" else "SampleSize=%s" % value] += 1
        figures.collections += sum(1 for d in sc.collections.values() if d is not None)
        figures.documents += sum(len(d) for d in sc.collections.values() if d is not None)
        if report.problems:
            report.show()
            print("  work folder: %s" % work)
            return False
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        return True
    finally:
        if fake:
            source.stop()
        elif not args.keep:
            real.drop(sc)


def merge(total, part):
    total.cells += part.cells
    total.rows += part.rows
    total.rejected.update(part.rejected)
    total.failed_items.update(part.failed_items)
    total.child_tables += part.child_tables
    total.child_rows += part.child_rows
    total.child_cells += part.child_cells


def server_environment():
    """The test server's description (QUARNEL_TEST_SERVER_DIR/server.env), or {}."""
    folder = os.environ.get("QUARNEL_TEST_SERVER_DIR")
    if not folder:
        return {}
    values = {}
    with open(os.path.join(folder, "server.env")) as f:
        for line in f:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value
    return values


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quarnel", required=True)
    ap.add_argument("--server", help="HOST:PORT of the MongoDB-compatible test server (default: "
                    "QUARNEL_MONGO_ADDR of $QUARNEL_TEST_SERVER_DIR/server.env)")
    ap.add_argument("--seeds", help="comma-separated seeds")
    ap.add_argument("--count", type=int, help="convert at least this many collections")
    ap.add_argument("--seed", type=int, default=1, help="first seed with --count")
    ap.add_argument("--kinds", default="uld,ulq,uls,ula")
    ap.add_argument("--fake-every", type=int, default=5, help="every K-th scenario uses the fake server")
    ap.add_argument("--work", default=os.path.join(os.getcwd(), "oracle-work"))
    ap.add_argument("--keep", action="store_true", help="keep work folders and databases")
    ap.add_argument("--max-report", type=int, default=15)
    ap.add_argument("--timeout", type=int, default=300)
    args = ap.parse_args()
    kinds = args.kinds.split(",")
    env = server_environment()
    # A server with an older wire version needs the pymongo release that still speaks it.
    if env.get("QUARNEL_PYTHONPATH"):
        sys.path.insert(0, env["QUARNEL_PYTHONPATH"])
    global pymongo
    import pymongo
    address = args.server or env.get("QUARNEL_MONGO_ADDR")
    if not address:
        sys.exit("no --server and no QUARNEL_MONGO_ADDR in $QUARNEL_TEST_SERVER_DIR/server.env")
    real = RealServer(address, env.get("QUARNEL_TEST_SERVER_NAME", ""))
    for feature, why in sorted(generator.LACKS.get(real.name, {}).items()):
        print("%s: no %s (%s); the scripted server still serves it" % (real.name, feature, why))
    figures = Figures()
    failures = []
    started = time.time()

    def one(n, seed):
        # The seed alone decides the kind and the server, so that a seed reproduces its scenario.
        kind = kinds[seed % len(kinds)]
        fake = args.fake_every > 0 and seed % args.fake_every == args.fake_every - 1
        if not run_scenario(args, seed, kind, fake, real, figures):
            failures.append("%s/%s%s" % (seed, kind, "/fake" if fake else ""))

    if args.seeds:
        for n, seed in enumerate(int(s) for s in args.seeds.split(",")):
            one(n, seed)
    else:
        n = 0
        while figures.collections < (args.count or 1):
            one(n, args.seed + n)
            n += 1
    figures.show()
    print("time: %.0f s" % (time.time() - started))
    if failures:
        print("scenarios with discrepancies: %d of %d: %s" % (len(failures), figures.scenarios, " ".join(failures)))
        return 1
    print("all %d scenarios matched the oracle" % figures.scenarios)
    return 0


if __name__ == "__main__":
    sys.exit(main())
