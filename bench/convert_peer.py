#!/usr/bin/env python3
"""The pymongo peer of the collection-to-table benchmark, and the helpers of convert_bench.sh.

    convert_peer.py convert HOST:PORT DATABASE COLLECTION SQLITE_FILE TABLE
        the peer: reads the collection with pymongo (batch size 1000) and writes each document
        as one row of the existing TABLE, cells rendered as the converter renders them, with
        executemany in batches of 1000 rows, one transaction per batch.
    convert_peer.py measure NAME DOCS RESULTS_FILE -- COMMAND...
        runs COMMAND as a child process and appends its wall-clock time, its own CPU time
        (user + system, from wait4), its peak resident set and the machine's load to
        RESULTS_FILE, with the fields of the child's last "result" line; with
        QUARNEL_BENCH_SERVER_PID set, also the test server's CPU time over the same span.
    convert_peer.py table-session SESSION HOST:PORT DATABASE COLLECTION SQLITE_FILE
        writes a one-collection "Collections To Tables" session whose table is to be created.
    convert_peer.py copy-table FROM_FILE FROM_TABLE TO_FILE TO_TABLE
        creates TO_TABLE in TO_FILE (a new file) with the columns and types of FROM_TABLE.
    convert_peer.py session SESSION HOST:PORT DATABASE COLLECTION SQLITE_FILE TABLE
        writes a "Collection To Table" session into the existing TABLE, every column mapped by
        name, with the logon sections a command-line run reads.
    convert_peer.py columns SQLITE_FILE TABLE     the table's column names, one a line
    convert_peer.py rows SQLITE_FILE TABLE        the table's row count
    convert_peer.py compare FILE_A FILE_B TABLE   fails unless both tables hold the same rows
    convert_peer.py summary SERVER=RESULTS_FILE...
        the clients of every server side by side, with the goals
"""
import datetime
import json
import os
import sqlite3
import subprocess
import sys
import time

BATCH = 1000


# ---- the peer -------------------------------------------------------------------------------

def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def table_columns(db, table):
    return [(row[1], row[2]) for row in db.execute("pragma table_info(%s)" % quoted(table))]


def date_text(value):
    return "%04d-%02d-%02d %02d:%02d:%02d.%03d" % (
        value.year, value.month, value.day, value.hour, value.minute, value.second,
        value.microsecond // 1000)


def float_text(value):
    text = "%.15g" % value
    return text.upper() if "e" in text else text


def element_text(value):
    if value is None:
        return "#NULL"
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return float_text(value)
    if isinstance(value, str):
        return '"' + value + '"'
    if isinstance(value, list):
        return "[" + ",".join(element_text(v) for v in value) + "]"
    return json_text(value)


def json_text(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False, default=str)


def cell(value):
    """A document's value as the converter renders and binds it."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float, str)):
        return value
    if isinstance(value, datetime.datetime):
        return date_text(value)
    if isinstance(value, dict):
        return json_text(value)
    if isinstance(value, list):
        if value and all(isinstance(v, dict) for v in value):
            return "[" + ",".join(json_text(v) for v in value) + "]"
        return "[" + ",".join(element_text(v) for v in value) + "]"
    if type(value).__name__ == "ObjectId":
        return 'ObjectID("%s")' % value
    return str(value)


def convert(address, database, collection, sqlite_file, table):
    from pymongo import MongoClient

    host, port = address.rsplit(":", 1)
    # As patient as the seeding (wire_peer.py): a server's pause is no failure here.
    mongo = MongoClient(host, int(port), directConnection=True, connectTimeoutMS=600_000,
                        serverSelectionTimeoutMS=600_000)
    db = sqlite3.connect(sqlite_file, isolation_level=None)
    names = [name for name, _ in table_columns(db, table)]
    insert = "insert into %s (%s) values (%s)" % (
        quoted(table), ",".join(quoted(n) for n in names), ",".join("?" * len(names)))
    docs = 0
    batch = []

    def flush():
        db.execute("begin")
        db.executemany(insert, batch)
        db.execute("commit")
        batch.clear()

    start = time.perf_counter()
    for doc in mongo[database][collection].find({}, batch_size=BATCH):
        batch.append(tuple(cell(doc.get(n)) for n in names))
        docs += 1
        if len(batch) == BATCH:
            flush()
    if batch:
        flush()
    wall = time.perf_counter() - start
    db.close()
    print("peer: %d docs in %.2f s wall: %.0f docs/s" % (docs, wall, docs / wall if wall else 0))


# ---- measuring a client ---------------------------------------------------------------------

def server_cpu():
    pid = os.environ.get("QUARNEL_BENCH_SERVER_PID")
    if not pid:
        return None
    try:
        with open("/proc/%s/stat" % pid, encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return None


def measure(name, docs, results_file, command):
    """Runs the client; its output passes through, and the fields of its last "result" line
    (ConvertLimitBench's halves) are kept with the figures, prefixed "child_"."""
    server0 = server_cpu()
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    child_result = {}
    for line in child.stdout:
        sys.stdout.write(line)
        if line.startswith("result "):
            child_result = dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)
    sys.stdout.flush()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    server1 = server_cpu()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("convert_peer: %s exited with status %d" % (name, child.returncode))
    cpu = usage.ru_utime + usage.ru_stime
    server = server1 - server0 if server0 is not None and server1 is not None else -1
    print("%s: %d docs, process %.2f s wall: %.0f docs/s; CPU %.2f s (user %.2f + sys %.2f): "
          "%.2f s per million; peak RSS %.1f MB%s"
          % (name, docs, wall, docs / wall, cpu, usage.ru_utime, usage.ru_stime,
             cpu * 1e6 / docs if docs else 0, usage.ru_maxrss / 1024,
             "; server CPU %.2f s" % server if server >= 0 else ""))
    extra = "".join(" child_%s=%s" % (k, v) for k, v in child_result.items())
    with open(results_file, "a", encoding="utf-8") as f:
        f.write("measure name=%s docs=%d wall_s=%.6f cpu_s=%.6f user_s=%.6f sys_s=%.6f "
                "maxrss_kb=%d server_cpu_s=%.6f load=%s%s\n"
                % (name, docs, wall, cpu, usage.ru_utime, usage.ru_stime, usage.ru_maxrss,
                   server, "%.2f" % os.getloadavg()[0], extra))


# ---- sessions and tables --------------------------------------------------------------------

def logon_sections(address, database, sqlite_file):
    host, port = address.rsplit(":", 1)
    return ["[SourceDB]", "SavePassword=0", "PasswordEncrypted=1", "Password=", "DBType=Mongo",
            "Host=" + host, "Port=" + port, "Database=" + database, "Username=",
            "[TargetDB]", "SavePassword=0", "PasswordEncrypted=1", "Password=", "UseUnicode=1",
            "UseSSH=0", "DBType=Sqlite", "Database=" + os.path.abspath(sqlite_file)]


def check_value(text):
    # The lists of the session format have no quoting: a name with "|" or ";" would split.
    if "|" in text or ";" in text:
        sys.exit("convert_peer: %r cannot be written into a session list" % text)
    return text


def write_session(path, lines):
    for line in lines:
        # A line break inside a value would start a new key.
        if "\r" in line or "\n" in line:
            sys.exit("convert_peer: %r cannot be written into a session file" % line)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def table_session(path, address, database, collection, sqlite_file):
    sqlite3.connect(sqlite_file).execute("vacuum").close()  # an empty target file
    write_session(path, [
        "[Convert]", "ConvertType=MongoCollectionSetToTableSet", "SourceType=MongoCollectionSet",
        "DestType=TableSet", "SourceStoreType=", "SelectedItems=" + collection, "DestSchema=",
        "LoadType=Replace", "TableMaps=-1;%s;To Be Created" % collection, "FieldsMaps=",
        "LoadRowsType=Part", "LoadRows=100", "SkipRows=0", "ErrorsToAllow=0", "LogFile="]
        + logon_sections(address, database, sqlite_file))


def copy_table(from_file, from_table, to_file, to_table):
    columns = table_columns(sqlite3.connect(from_file), from_table)
    if not columns:
        sys.exit("convert_peer: %s has no table %s" % (from_file, from_table))
    db = sqlite3.connect(to_file)
    db.execute("create table %s (%s)" % (
        quoted(to_table), ", ".join("%s %s" % (quoted(n), t) for n, t in columns)))
    db.commit()
    db.close()


def session(path, address, database, collection, sqlite_file, table):
    columns = table_columns(sqlite3.connect(sqlite_file), table)
    if not columns:
        sys.exit("convert_peer: %s has no table %s" % (sqlite_file, table))
    names = [n for n, _ in columns]
    # The destination fields as the wizard leaves them for a table it has just made: every
    # date format still to be detected.
    write_session(path, [
        "[Convert]", "ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
        "DestType=Table", "SourceStoreType=",
        "Columns=" + "|".join(str(i + 1) for i in range(len(names))),
        "SelectedColumnNames=" + "|".join(map(check_value, names)), "MapColumns=1",
        "SourceCollection=" + collection, "IncludeMongoID=0", "DestSchema=",
        "DestTable=" + table, "LoadType=0", "SaveToSqlFile=", "SqlToSqlEncoding=",
        "DestFields=" + "|".join("%s;%s;auto detect;" % (n, check_value(t)) for n, t in columns),
        "LoadRowsType=All", "LoadRows=0", "SkipRows=0", "ErrorsToAllow=0", "LogFile="]
        + logon_sections(address, database, sqlite_file))


def compare(file_a, file_b, table):
    select = "select * from %s order by rowid" % quoted(table)
    a = sqlite3.connect(file_a).execute(select)
    b = sqlite3.connect(file_b).execute(select)
    rows = 0
    while True:
        x, y = a.fetchmany(10000), b.fetchmany(10000)
        for i, (ra, rb) in enumerate(zip(x, y)):
            if ra != rb:
                sys.exit("rows differ at row %d:\n  %s: %r\n  %s: %r"
                         % (rows + i + 1, file_a, ra, file_b, rb))
        if len(x) != len(y):
            sys.exit("row counts differ after %d rows" % (rows + min(len(x), len(y))))
        if not x:
            break
        rows += len(x)
    def short(path):  # the server's folder and the file
        return os.path.join(*os.path.normpath(os.path.abspath(path)).split(os.sep)[-2:])

    print("same %d rows in %s and %s" % (rows, short(file_a), short(file_b)))


# ---- summary --------------------------------------------------------------------------------

CLIENTS = (("ours", "ours: quarnel session=...uld"),
           ("wizard", "wizard: conversion page, offscreen"),
           ("ours-2", "ours, second run"),
           ("wizard-2", "wizard, second run"),
           ("ours-sequential", "ours, reader thread off"),
           ("baseline", "baseline: an earlier build"),
           ("peer", "peer: pymongo + sqlite3 executemany"),
           ("limit", "limit: drain + plain SQLite loop"),
           ("limit-drain", "  its drain half alone"),
           ("limit-insert", "  its insert half alone"),
           ("ours-small", "ours, a tenth of the collection"),
           ("ours-scale", "ours, the scale option's collection"))


def read_results(path):
    results = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("measure "):
                fields = dict(kv.split("=", 1) for kv in line.split()[1:])
                results[fields["name"]] = fields
    # The limit's halves, timed inside its run: wall-clock only.
    limit = results.get("limit")
    if limit and "child_drain_s" in limit:
        for half in ("drain", "insert"):
            results["limit-" + half] = {"name": "limit-" + half, "docs": limit["docs"],
                                        "wall_s": limit["child_%s_s" % half]}
    return results


def rate(x):
    return int(x["docs"]) / float(x["wall_s"])


def cpu_per_doc(x):
    return float(x["cpu_s"]) / int(x["docs"])


def cells(x):
    """wall s, docs/s, CPU s per million, peak RSS MB, server CPU s."""
    if x is None:
        return ["", "", "", "", ""]
    docs, wall = int(x["docs"]), float(x["wall_s"])
    out = ["%.2f" % wall, "%.0f" % (docs / wall)]
    if "cpu_s" not in x:
        return out + ["", "", ""]
    server = float(x["server_cpu_s"])
    return out + ["%.2f" % (float(x["cpu_s"]) * 1e6 / docs), "%.1f" % (int(x["maxrss_kb"]) / 1024),
                  "%.2f" % server if server >= 0 else "?"]


def table(servers):
    """The clients of every server side by side."""
    heads = ["wall s", "docs/s", "CPU s/M", "RSS MB", "srv CPU s"]
    widths = [8, 8, 8, 7, 9]
    block = sum(widths) + len(widths) - 1
    line = "%-38s" % ""
    for name, _ in servers:
        line += " | " + name.center(block)
    print(line)
    line = "%-38s" % "client"
    for _ in servers:
        line += " | " + " ".join(h.rjust(w) for h, w in zip(heads, widths))
    print(line)
    for key, label in CLIENTS:
        if not any(key in r for _, r in servers):
            continue
        line = "%-38s" % label
        for _, r in servers:
            line += " | " + " ".join(c.rjust(w) for c, w in zip(cells(r.get(key)), widths))
        print(line)
    print("documents: " + ", ".join(
        "%s %s (a tenth: %s%s)" % (name, r["ours"]["docs"], r.get("ours-small", {}).get("docs", "-"),
                                   "; scale: %s" % r["ours-scale"]["docs"] if "ours-scale" in r
                                   else "")
        for name, r in servers if "ours" in r))
    print("machine load (1-minute average) at each client's end: " + "; ".join(
        "%s %s" % (name, " ".join("%s=%s" % (k, x["load"]) for k, x in r.items() if "load" in x))
        for name, r in servers))


def verdict(ok):
    return "met" if ok else "MISSED"


def wizard_vs_ours(r):
    """The wizard's runs against ours: the best of each, and each pair run one after the other."""
    ours = [r[k] for k in ("ours", "ours-2") if k in r]
    wizard = [r[k] for k in ("wizard", "wizard-2") if k in r]
    if not ours or not wizard:
        return
    best_ours = min(float(x["wall_s"]) for x in ours)
    best_wizard = min(float(x["wall_s"]) for x in wizard)
    ratio = best_wizard / best_ours
    pairs = ", ".join("%.2fx" % (float(w["wall_s"]) / float(o["wall_s"]))
                      for o, w in zip(ours, wizard))
    cpu = min(float(x["cpu_s"]) for x in wizard) / min(float(x["cpu_s"]) for x in ours)
    print("  goal: the wizard within 1.1x the command line's time. wall-clock %s (best of %d: "
          "%.2f s against %.2f s, %.2fx; each pair %s); client CPU %.2fx ours'"
          % (verdict(ratio <= 1.1), len(wizard), best_wizard, best_ours, ratio, pairs, cpu))


def memory_goal(r):
    runs = [(k, x) for k, x in r.items() if k.startswith("ours") and "maxrss_kb" in x]
    peak = max(int(x["maxrss_kb"]) for _, x in runs) / 1024
    low = min(int(x["maxrss_kb"]) for _, x in runs) / 1024
    sizes = ", ".join("%.1f MB with %s documents" % (int(x["maxrss_kb"]) / 1024, x["docs"])
                      for k, x in sorted(runs, key=lambda kx: int(kx[1]["docs"]))
                      if k in ("ours", "ours-small", "ours-scale"))
    print("  goal: peak memory under 64 MB whatever the collection's size. %s (%.1f MB at most, "
          "%.1f MB apart over every run of ours: %s)" % (verdict(peak < 64), peak, peak - low, sizes))


def overlap_lines(r):
    ours, limit = r["ours"], r["limit"]
    if "ours-sequential" in r:
        seq = r["ours-sequential"]
        print("  reader thread: on %.2f s, off %.2f s (%.2fx); client CPU %.2f against %.2f s "
              "per million" % (float(ours["wall_s"]), float(seq["wall_s"]),
                               float(seq["wall_s"]) / float(ours["wall_s"]),
                               cpu_per_doc(ours) * 1e6, cpu_per_doc(seq) * 1e6))
    if "baseline" in r:
        base = r["baseline"]
        ratio = float(ours["wall_s"]) / float(base["wall_s"])
        print("  goal: no slower than the baseline build. wall-clock %s (%.2f s against %.2f s, "
              "%.2fx); client CPU %.2f against %.2f s per million"
              % (verdict(ratio <= 1), float(ours["wall_s"]), float(base["wall_s"]), ratio,
                 cpu_per_doc(ours) * 1e6, cpu_per_doc(base) * 1e6))
    if "limit-drain" in r:
        drain, insert = float(r["limit-drain"]["wall_s"]), float(r["limit-insert"]["wall_s"])
        print("  limit: %.2f s = drain %.2f s + inserts %.2f s; overlap bound (the slower half) "
              "%.2f s" % (float(limit["wall_s"]), drain, insert, max(drain, insert)))


def scale_lines(r):
    runs = sorted((x for k, x in r.items() if k in ("ours-small", "ours", "ours-scale")),
                  key=lambda x: int(x["docs"]))
    if "ours-scale" not in r or len(runs) < 2:
        return
    base = r["ours"]
    print("  scale: time per document, against the run of %s documents:" % base["docs"])
    for x in runs:
        print("    %10s documents: %8.2f s, %6.2f us each (%.2fx), peak RSS %.1f MB"
              % (x["docs"], float(x["wall_s"]), float(x["wall_s"]) * 1e6 / int(x["docs"]),
                 (float(x["wall_s"]) / int(x["docs"])) / (float(base["wall_s"]) / int(base["docs"])),
                 int(x["maxrss_kb"]) / 1024))


def goals(name, r):
    ours, peer, limit = r["ours"], r["peer"], r["limit"]
    print("%s:" % name)
    overlap_lines(r)
    wizard_vs_ours(r)
    vs_peer = rate(ours) / rate(peer)
    vs_limit = float(ours["wall_s"]) / float(limit["wall_s"])
    vs_limit_cpu = cpu_per_doc(ours) / cpu_per_doc(limit)
    if name == "ferretdb":
        # The server sets the pace here: every client waits for it.
        print("  goal: within 1.05x the limit's time. wall-clock %s (%.2fx the limit; %.2fx the "
              "peer's throughput); client CPU per document %.2fx the limit's"
              % (verdict(vs_limit <= 1.05), vs_limit, vs_peer, vs_limit_cpu))
    else:
        print("  goal: at least 3x the peer's throughput. wall-clock %s (%.2fx the peer); client "
              "CPU per document %.2fx less than the peer's"
              % (verdict(vs_peer >= 3), vs_peer, cpu_per_doc(peer) / cpu_per_doc(ours)))
        if "limit-drain" in r:
            bound = max(float(r["limit-drain"]["wall_s"]), float(r["limit-insert"]["wall_s"]))
            ratio = float(ours["wall_s"]) / bound
            print("  goal: within 1.15x the slower half of the limit. wall-clock %s (%.2f s "
                  "against %.2f s, %.2fx; %.2fx the whole limit)"
                  % (verdict(ratio <= 1.15), float(ours["wall_s"]), bound, ratio, vs_limit))
        print("  goal: client CPU per document at most 1.3x the limit's. %s (%.2f against %.2f s "
              "per million, %.2fx)" % (verdict(vs_limit_cpu <= 1.3), cpu_per_doc(ours) * 1e6,
                                       cpu_per_doc(limit) * 1e6, vs_limit_cpu))
    memory_goal(r)
    scale_lines(r)


def summary(server_results):
    servers = []
    for arg in server_results:
        name, path = arg.split("=", 1)
        servers.append((name, read_results(path)))
    table(servers)
    for name, r in servers:
        goals(name, r)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command, args = sys.argv[1], sys.argv[2:]
    if command == "convert" and len(args) == 5:
        convert(*args)
    elif command == "measure" and len(args) >= 5 and args[3] == "--":
        measure(args[0], int(args[1]), args[2], args[4:])
    elif command == "table-session" and len(args) == 5:
        table_session(*args)
    elif command == "copy-table" and len(args) == 4:
        copy_table(*args)
    elif command == "session" and len(args) == 6:
        session(*args)
    elif command == "columns" and len(args) == 2:
        for name, _ in table_columns(sqlite3.connect(args[0]), args[1]):
            print(name)
    elif command == "rows" and len(args) == 2:
        print(sqlite3.connect(args[0]).execute("select count(*) from %s" % quoted(args[1]))
              .fetchone()[0])
    elif command == "compare" and len(args) == 3:
        compare(*args)
    elif command == "summary" and len(args) >= 1:
        summary(args)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
