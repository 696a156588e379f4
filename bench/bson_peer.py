#!/usr/bin/env python3
"""Peer of BsonBench: pymongo's C extension decoding the identical document bytes.

    bson_peer.py DOCUMENT.bin [BSONBENCH.json]

Times two ways of decoding with the C extension, each for about two seconds of CPU time:
bson.decode() once per document (a Python call per document, as a per-row reader would make),
and bson.decode_all() over a buffer of 1000 copies (one call, the C extension's best case).
With BsonBench's JSON results it prints our figures beside the peer's and the goal.
"""
import json
import sys
import time

import bson

GOAL_DOCS_PER_S = 1_500_000
RUN_CPU_S = 2.0


def timed(fn, docs_per_call):
    """Runs fn until RUN_CPU_S of process CPU time have passed; returns (docs/s CPU, docs/s wall)."""
    calls = 0
    wall0, cpu0 = time.perf_counter(), time.process_time()
    while True:
        for _ in range(1000):
            fn()
        calls += 1000
        cpu = time.process_time() - cpu0
        if cpu >= RUN_CPU_S:
            break
    wall = time.perf_counter() - wall0
    docs = calls * docs_per_call
    return docs / cpu, docs / wall


def ours_from(path):
    """Our decode and encode rates (per CPU second, as Google Benchmark counts them)."""
    with open(path, encoding="utf-8") as f:
        results = json.load(f)["benchmarks"]
    rates = {}
    for b in results:
        if b.get("run_type", "iteration") != "iteration":
            continue
        rates[b["name"]] = (b["items_per_second"], b["bytes_per_second"])
    return rates


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    if not bson.has_c():
        sys.exit("bson_peer: pymongo's C extension is not available")
    decoded = bson.decode(data)
    if len(decoded) != 10:
        sys.exit("bson_peer: expected a 10-field document, got %d fields" % len(decoded))
    size = len(data)

    batch = data * 1000
    per_doc = timed(lambda: bson.decode(data), 1)
    decode_all = timed(lambda: bson.decode_all(batch), 1000)
    # decode_all makes 1000 documents per call: fewer rounds for the same CPU time
    peer = {"bson.decode (per document)": per_doc, "bson.decode_all (1000 per call)": decode_all}

    print("document: %d bytes, 10 fields" % size)
    print("%-36s %14s %10s %14s" % ("decoder", "docs/s (CPU)", "MB/s", "docs/s (wall)"))
    for name, (cpu_rate, wall_rate) in peer.items():
        print("%-36s %14.0f %10.1f %14.0f" % ("peer " + name, cpu_rate, cpu_rate * size / 1e6,
                                               wall_rate))
    if len(sys.argv) == 3:
        ours = ours_from(sys.argv[2])
        decode = ours.get("BM_DecodeReused")
        encode = ours.get("BM_Encode")
        if decode:
            print("%-36s %14.0f %10.1f" % ("ours decode, reused document", decode[0],
                                           decode[1] / 1e6))
        if encode:
            print("%-36s %14.0f %10.1f" % ("ours encode", encode[0], encode[1] / 1e6))
        print("%-36s %14d" % ("goal (decode)", GOAL_DOCS_PER_S))
        if decode:
            best_peer = max(rate for rate, _ in peer.values())
            print("decode goal %s: %.2fx the goal, %.2fx the fastest peer"
                  % ("met" if decode[0] >= GOAL_DOCS_PER_S and decode[0] > best_peer else "MISSED",
                     decode[0] / GOAL_DOCS_PER_S, decode[0] / best_peer))


if __name__ == "__main__":
    main()
