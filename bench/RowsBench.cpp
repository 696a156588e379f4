// Throughput of the per-cell date and number work of the writing side: converting date texts of
// a known format, detecting the format of a text that matches nothing (every expression of the
// table is tried), and normalising number texts. Each figure is printed next to its goal.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rows/DateFormatParser.h"
#include "rows/NumberFormatParser.h"
#include "util/RegionalSettings.h"

namespace {

using namespace quarnel;

std::vector<std::string> IsoColumn() {
    std::vector<std::string> column;
    for (int i = 0; i < 1000; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "20%02d-%02d-%02dT%02d:%02d:%02d.%03dZ", i % 30, i % 12 + 1,
                      i % 28 + 1, i % 24, i % 60, (i * 7) % 60, i % 1000);
        column.push_back(buf);
    }
    return column;
}

void BM_ConvertDateText_KnownFormat(benchmark::State& state) {
    SetRegionalSettings(RegionalSettings::Iso());
    TSqliteDateFormatParser parser;
    const auto column = IsoColumn();
    const std::string format = "yyyy-mm-ddThh24:mi:ss.fffZ";
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.ConvertDateText(column[i], format));
        if (++i == column.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("goal >= 2000000 cells/s");
}
BENCHMARK(BM_ConvertDateText_KnownFormat);

void BM_Detect_NoMatch(benchmark::State& state) {
    TDateFormatDetector detector;
    const std::vector<std::string> texts = {"no date in this cell", "customer-4711", "12:ab:cd",
                                            "2020/99/99 99:99"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.Detect(texts[i]));
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("goal >= 200000 detections/s");
}
BENCHMARK(BM_Detect_NoMatch);

void BM_NumberNormalize(benchmark::State& state) {
    TNumberFormatParser parser('.');
    const std::vector<std::string> texts = {"12345.67", "1,234,567", "42", "-0.5", "99999"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.Normalize(texts[i], TNumberFormat::nfNormal, "DB"));
        if (++i == texts.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("goal >= 10000000 texts/s");
}
BENCHMARK(BM_NumberNormalize);

}  // namespace

BENCHMARK_MAIN();
