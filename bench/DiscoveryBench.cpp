// Field discovery over a whole collection (every document walked for its field paths, kinds
// and frequencies); prints the wall-clock rate and this process's own CPU time (user + system)
// per million documents. One long run, so a plain program rather than a Google Benchmark.
//
//   DiscoveryBench HOST:PORT DATABASE COLLECTION [EXPECTED_COUNT]
//
// The last output line is machine-readable for bench/discovery_bench.sh:
//   result docs=N fields=F wall_s=S cpu_s=C

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "BenchSupport.h"
#include "mongo/mongoWire.h"
#include "source/FieldDiscovery.h"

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
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        const TDiscoveryResult found =
            DiscoverFields(wire, TSourceKind::Table, std::string(argv[3]) + ".find()", {-1});
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = CpuSeconds() - cpu0;
        const long long docs = found.Root.Count;
        if (expected >= 0 && docs != expected) {
            std::fprintf(stderr, "read %lld documents, expected %lld\n", docs, expected);
            return 1;
        }
        std::printf(
            "discovery: %lld docs, %zu top-level fields in %.2f s wall: %.0f docs/s; "
            "CPU %.2f s: %.2f s per million\n",
            docs, found.Root.Fields.size(), wall, docs / wall, cpu, docs ? cpu * 1e6 / docs : 0.0);
        std::printf("result docs=%lld fields=%zu wall_s=%.6f cpu_s=%.6f\n", docs,
                    found.Root.Fields.size(), wall, cpu);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "DiscoveryBench: %s\n", e.what());
        return 1;
    }
}
