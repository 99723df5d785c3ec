// What "Přenos" spends before the first byte goes out. Goal: texts -> frame
// well under 2 microseconds.

#include "characteristic/decimal.h"
#include "characteristic/transfer_frame.h"

#include <benchmark/benchmark.h>

namespace {

// "24,5" carries a decimal comma, so both benchmarks below have to pass ',' as the separator.
const sekvor::AdvanceBreakpoints Curve{"10", "15", "20", "24,5", "27", "29", "30", "32", "33", "34"};

void TextsToFrame(benchmark::State& state)
{
    // Built outside the timed loop, so its construction is not measured.
    sekvor::AdvanceTable table{};
    for (auto _ : state) {
        auto frame = sekvor::PrepareTransferFrame(table, Curve, ',');
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(TextsToFrame);

void DecimalConversion(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& text : Curve) {
            auto r = sekvor::ParseDecimal(text, ',');
            benchmark::DoNotOptimize(r);
        }
    }
    // One iteration converts the whole curve; counting its texts makes the reported rate one per
    // text, not per curve.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Curve.size()));
}
BENCHMARK(DecimalConversion);

} // namespace
