#!/usr/bin/env python3
"""Seeding and the pymongo peer of WireDrainBench.

    wire_peer.py seed HOST:PORT DATABASE COLLECTION COUNT
        drops the collection and inserts COUNT documents of the typical shape (ObjectId, texts,
        32- and 64-bit integers, a double, a date, a boolean, an embedded document, an array)
        with insert_many in batches; prints how long it took, then reads the first batch once
        so that neither timed client pays for the server's first read.
    wire_peer.py drop HOST:PORT DATABASE COLLECTION...
        drops the collections (a server that keeps them in memory frees the room).
    wire_peer.py drain HOST:PORT DATABASE COLLECTION EXPECTED_COUNT
        reads the whole collection in raw-BSON mode (RawBSONDocument, batch size 1000: nothing
        is decoded) and prints the wall-clock rate and this process's CPU time per million.
    wire_peer.py summary OURS_RESULT PEER_RESULT
        prints both clients' figures side by side from the "result" lines of the two runs.

Result lines look like: result docs=N wall_s=S cpu_s=C
"""
import datetime
import resource
import sys
import time

import bson
from bson.raw_bson import RawBSONDocument
from pymongo import MongoClient

SEED_BATCH = 10_000


# A loaded machine and a server collecting a heap of millions of documents may pause for long:
# waits that long are no failure here.
PATIENCE_MS = 600_000


def client(address, **options):
    host, port = address.rsplit(":", 1)
    return MongoClient(host, int(port), directConnection=True, connectTimeoutMS=PATIENCE_MS,
                       serverSelectionTimeoutMS=PATIENCE_MS, **options)


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def typical(i):
    return {
        "_id": bson.ObjectId(),
        "name": "Customer %07d Kowalczyk" % i,
        "email": "customer.%07d@example.com" % i,
        "age": 18 + i % 70,
        "visits": bson.Int64(9_000_000_000 + i),
        "balance": i * 1.25 + 0.5,
        "created": datetime.datetime(2024, 1, 1) + datetime.timedelta(seconds=i),
        "active": i % 3 != 0,
        "address": {"street": "%d Harbour View Road" % (i % 9999), "city": "Port Elsworth",
                    "zip": "%05d" % (i % 100000)},
        "tags": ["premium", "newsletter", "beta"][: 1 + i % 3],
    }


def seed(address, database, collection, count):
    coll = client(address)[database][collection]
    coll.drop()
    sample = bson.encode(typical(count // 2))
    start = time.perf_counter()
    for first in range(0, count, SEED_BATCH):
        coll.insert_many([typical(i) for i in range(first, min(count, first + SEED_BATCH))],
                         ordered=False)
    took = time.perf_counter() - start
    stored = coll.estimated_document_count()
    if stored != count:
        sys.exit("wire_peer: seeded %d documents, the collection holds %d" % (count, stored))
    print("seeded %d documents (about %d bytes each) in %.1f s: %.0f docs/s"
          % (count, len(sample), took, count / took))
    # The first read after a bulk load is slower on the server side; take that hit here, outside
    # the timed drains, so that the first client timed is not the one to pay for it.
    start = time.perf_counter()
    for _ in coll.find({}, batch_size=1000).limit(1000):
        pass
    print("first read after seeding (untimed in the drains): %.1f s" % (time.perf_counter() - start))


def drop(address, database, collections):
    db = client(address)[database]
    for name in collections:
        db[name].drop()


def drain(address, database, collection, expected):
    mongo = client(address, document_class=RawBSONDocument)
    mongo.admin.command("ping")  # connect before the clock starts, as ours does
    coll = mongo[database][collection]
    docs = 0
    cpu0, wall0 = cpu_seconds(), time.perf_counter()
    for _ in coll.find({}, batch_size=1000):
        docs += 1
    wall = time.perf_counter() - wall0
    cpu = cpu_seconds() - cpu0
    if docs != expected:
        sys.exit("wire_peer: read %d documents, expected %d" % (docs, expected))
    print("peer: %d docs in %.2f s wall: %.0f docs/s; CPU %.2f s: %.2f s per million"
          % (docs, wall, docs / wall, cpu, cpu * 1e6 / docs if docs else 0.0))
    print("result docs=%d wall_s=%.6f cpu_s=%.6f" % (docs, wall, cpu))


def parse_result(path):
    with open(path, encoding="utf-8") as f:
        line = [l for l in f.read().splitlines() if l.startswith("result ")][-1]
    fields = dict(kv.split("=") for kv in line.split()[1:])
    return int(fields["docs"]), float(fields["wall_s"]), float(fields["cpu_s"])


def summary(ours_path, peer_path):
    rows = [("ours: TMongoWireQuery, decoded", parse_result(ours_path)),
            ("peer: pymongo RawBSONDocument", parse_result(peer_path))]
    print("%-32s %10s %14s %22s" % ("client", "docs", "docs/s (wall)", "CPU s per million docs"))
    for name, (docs, wall, cpu) in rows:
        print("%-32s %10d %14.0f %22.2f" % (name, docs, docs / wall, cpu * 1e6 / docs))
    (d0, w0, c0), (d1, w1, c1) = rows[0][1], rows[1][1]
    wall_ratio = (d0 / w0) / (d1 / w1)
    cpu_ratio = (c1 / d1) / (c0 / d0)
    print("goal: at least as fast as the peer. wall-clock %s (%.2fx the peer); "
          "client CPU per document %s (%.2fx less than the peer)"
          % ("met" if wall_ratio >= 1 else "MISSED", wall_ratio,
             "met" if cpu_ratio >= 1 else "MISSED", cpu_ratio))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command, args = sys.argv[1], sys.argv[2:]
    if command == "seed" and len(args) == 4:
        seed(args[0], args[1], args[2], int(args[3]))
    elif command == "drop" and len(args) >= 3:
        drop(args[0], args[1], args[2:])
    elif command == "drain" and len(args) == 4:
        drain(args[0], args[1], args[2], int(args[3]))
    elif command == "summary" and len(args) == 2:
        summary(args[0], args[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
