// Drains a whole collection through one cursor (batches of 1000) and decodes every document
// into one reused document, as the document reader does; prints the wall-clock rate and this
// process's own CPU time (user + system) per million documents. One long run, so a plain
// program rather than a Google Benchmark.
//
//   WireDrainBench HOST:PORT DATABASE COLLECTION [EXPECTED_COUNT]
//
// The last output line is machine-readable for bench/wire_bench.sh:
//   result docs=N wall_s=S cpu_s=C

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "BenchSupport.h"
#include "mongo/bsonDoc.h"
#include "mongo/mongoWire.h"

using namespace quarnel;
using bench::CpuSeconds;

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s HOST:PORT DATABASE COLLECTION [EXPECTED_COUNT]\n", argv[0]);
        return 2;
    }
    std::string host;
    int port = 0;
    if (!bench::SplitAddress(argv[1], host, port)) return 2;
    const long long expected = argc == 5 ? std::atoll(argv[4]) : -1;

    try {
        TMongoWire wire(argv[2]);
        wire.Open(host, static_cast<std::uint16_t>(port));
        TMongoWireQuery query(wire);
        query.NumberToReturn = 1000;
        TBSONDocument doc;
        long long docs = 0;
        std::size_t fields = 0;

        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        query.Query(argv[3]);
        while (query.Next(&doc)) {
            ++docs;
            fields += doc.Find("_id") != nullptr;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = CpuSeconds() - cpu0;

        if (expected >= 0 && docs != expected) {
            std::fprintf(stderr, "read %lld documents, expected %lld\n", docs, expected);
            return 1;
        }
        if (fields != static_cast<std::size_t>(docs)) {
            std::fprintf(stderr, "%lld documents without _id\n",
                         docs - static_cast<long long>(fields));
            return 1;
        }
        std::printf("ours: %lld docs in %.2f s wall: %.0f docs/s; CPU %.2f s: %.2f s per million\n",
                    docs, wall, docs / wall, cpu, docs ? cpu * 1e6 / docs : 0.0);
        std::printf("result docs=%lld wall_s=%.6f cpu_s=%.6f\n", docs, wall, cpu);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "WireDrainBench: %s\n", e.what());
        return 1;
    }
}
