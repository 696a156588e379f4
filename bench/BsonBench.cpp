// Throughput of the BSON codec on a typical collection document (about 300 bytes, ten fields:
// ObjectId, texts, 32- and 64-bit integers, a double, a date, a boolean, a small embedded
// document and a small array): decoding into one document reloaded for every row, as the
// document reader does, and encoding it again.
//
//   BsonBench [--write_document=PATH] [Google Benchmark flags]
//
// --write_document stores the exact document bytes in PATH first, so that a peer decoder can be
// timed on the identical document (bench/bson_bench.sh does this with pymongo).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mongo/bsonDoc.h"
#include "util/DateTime.h"

namespace {

using namespace quarnel;

std::string TypicalDocument() {
    IBSONDocumentPtr address = NewDocument();
    address->Set_Item("street", Variant("1234 Harbour View Road"));
    address->Set_Item("city", Variant("Port Elsworth"));
    address->Set_Item("zip", Variant("90210"));

    IBSONDocumentPtr doc = NewDocument();
    doc->Set_Item("_id", Variant("ObjectID(\"65a1f0c2e4b0a1b2c3d4e5f6\")"));
    doc->Set_Item("name", Variant("Alexandra Kowalczyk"));
    doc->Set_Item("email", Variant("alexandra.k@example.com"));
    doc->Set_Item("age", Variant(std::int32_t{42}));
    doc->Set_Item("visits", Variant(std::int64_t{9876543210}));
    doc->Set_Item("balance", Variant(12345.678));
    doc->Set_Item("created", Variant::DateTime(UnixMillisToDateTime(1705111234567)));
    doc->Set_Item("active", Variant(true));
    doc->Set_Item("address", Variant(address));
    doc->Set_Item("tags",
                  Variant::ArrayOf({Variant("premium"), Variant("newsletter"), Variant("beta")}));
    return doc->SaveToString();
}

const std::string& Document() {
    static const std::string bytes = TypicalDocument();
    return bytes;
}

void BM_DecodeReused(benchmark::State& state) {
    const std::string& bytes = Document();
    TBSONDocument doc;
    for (auto _ : state) {
        doc.LoadFrom(bytes);
        benchmark::DoNotOptimize(doc.Find("tags"));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetLabel(std::to_string(bytes.size()) + " B; goal >= 1500000 docs/s");
}
BENCHMARK(BM_DecodeReused);

void BM_Encode(benchmark::State& state) {
    const std::string& bytes = Document();
    TBSONDocument doc;
    doc.LoadFrom(bytes);
    std::string out;
    for (auto _ : state) {
        out.clear();
        doc.Save(out, false);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != bytes) state.SkipWithError("encoded bytes differ from the decoded document");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetLabel(std::to_string(bytes.size()) + " B");
}
BENCHMARK(BM_Encode);

}  // namespace

int main(int argc, char** argv) {
    const char* flag = "--write_document=";
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            std::ofstream out(argv[i] + std::strlen(flag), std::ios::binary | std::ios::trunc);
            out.write(Document().data(), static_cast<std::streamsize>(Document().size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", argv[i] + std::strlen(flag));
                return 2;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
