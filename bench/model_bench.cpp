// Reading snapshots and comparing their texts.

#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "bench_input.h"
#include "model/widget_data_json.h"

namespace tirelo::bench {
namespace {

void decodeOrFail(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        DecodeResult result = decodeWidgetData(std::string_view(text));
        if (!result.ok()) {
            state.SkipWithError("the snapshot does not decode");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_DecodeSampleSnapshot(benchmark::State& state) {
    decodeOrFail(state, sampleSnapshotText());
}
BENCHMARK(BM_DecodeSampleSnapshot);

// 10,000 upcoming lines, about 1 MB of indented JSON.
void BM_DecodeLargeSnapshot(benchmark::State& state) {
    decodeOrFail(state, largeSnapshotText());
}
BENCHMARK(BM_DecodeLargeSnapshot)->Unit(benchmark::kMillisecond);

// The same texts with their accented letters decomposed (a base letter and a combining mark),
// canonically equivalent to the originals but different bytes: the slow road of comparison.
std::string decomposed(std::string text) {
    struct Pair {
        std::string_view composed, decomposed;
    };
    static constexpr Pair pairs[] = {
        {"é", "e\u0301"}, {"É", "E\u0301"}, {"è", "e\u0300"}, {"à", "a\u0300"}, {"ç", "c\u0327"}};
    for (const Pair& pair : pairs) {
        for (std::size_t at = text.find(pair.composed); at != std::string::npos;
             at = text.find(pair.composed, at + pair.decomposed.size())) {
            text.replace(at, pair.composed.size(), pair.decomposed);
        }
    }
    return text;
}

WidgetData decomposed(WidgetData data) {
    data.horizon = decomposed(data.horizon);
    for (WidgetData::Line& line : data.upcoming) {
        line.merchant = decomposed(line.merchant);
    }
    if (data.budget) {
        data.budget->detail = decomposed(data.budget->detail);
    }
    return data;
}

void BM_CanonicalEqualText(benchmark::State& state) {
    const std::string composed = "Électricité, prélèvement à échéance reçu";
    const std::string other = decomposed(composed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(canonicallyEqual(composed, other));
    }
}
BENCHMARK(BM_CanonicalEqualText);

// Two snapshots of 10,000 lines, every accented merchant decomposed in one of them.
void BM_CanonicalEqualLargeSnapshot(benchmark::State& state) {
    const WidgetData a = snapshotWithLines(10000);
    const WidgetData b = decomposed(a);
    if (!(a == b)) {
        state.SkipWithError("the decomposed snapshot should compare equal");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(BM_CanonicalEqualLargeSnapshot)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tirelo::bench
