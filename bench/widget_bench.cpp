// Each stage of a widget's request, one widget at a time, and the whole request for one widget
// and for the set of three. Widgets are named by their kind suffix.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "bench_input.h"
#include "host/host_driver.h"
#include "toolkit/png_encoder.h"
#include "toolkit/text_engine.h"

namespace tirelo::bench {
namespace {

// Shared by the prepared stages and the full requests, so that their drawing times refer to
// pictures of the same scale.
constexpr double benchScale = 2;

// The bundle is made once and shared. Benchmarks refer to a widget by its position in widgets(),
// so that order is what an index means throughout these benchmarks.
const WidgetBundle& bundle() {
    static const WidgetBundle widgets = TireloWidgetBundle{}.body(
        TireloProvider(sampleFolder(), [] { return std::chrono::system_clock::now(); }));
    return widgets;
}

// One widget's snapshot request, carried through every stage once, to feed the later stages.
struct Stages {
    // Kept because BM_Layout and BM_Content need the same family that the prepared stages used.
    WidgetFamily family;
    View content;
    LayoutNode laidOut;
    RenderOptions options;
    // Left as a default Raster when drawing failed while the stages were prepared.
    Raster raster;
};

// The first call carries all the widgets through every stage; later calls only look up the result.
// Each later-stage benchmark thus gets its input without running the earlier stages in its own
// loop. An index past the last widget throws std::out_of_range.
const Stages& stagesOf(std::size_t index) {
    static const std::vector<Stages> all = [] {
        std::vector<Stages> stages;
        for (const Widget& widget : bundle().widgets()) {
            // Only the first supported family is measured, so a widget has to declare at least
            // one.
            const WidgetFamily family = widget.supportedFamilies().front();
            const RequestAnswer answer =
                sendRequest(widget, WidgetRequest::snapshot, TimelineProviderContext{family, false},
                            [] { return std::chrono::system_clock::now(); });
            View content = answer.entry.content();
            LayoutNode laidOut = layoutWidget(content, family, textMeasurer());
            const RenderOptions options =
                widgetRenderOptions(family, benchScale, OutputFormat::png);
            Result<Raster> raster = rasterize(laidOut, options);
            // Content and layout are moved into the record only now, after layoutWidget and
            // rasterize have read them; moving them earlier would hand those stages emptied
            // objects.
            stages.push_back(Stages{family, std::move(content), std::move(laidOut), options,
                                    raster ? std::move(*raster) : Raster{}});
        }
        return stages;
    }();
    return all.at(index);
}

void BM_ReadEntry(benchmark::State& state) {
    // Made outside the loop, so that only getSnapshot and its callback are timed.
    const TireloProvider provider(sampleFolder(), [] { return std::chrono::system_clock::now(); });
    for (auto _ : state) {
        provider.getSnapshot(TimelineProviderContext{WidgetFamily::systemSmall, false},
                             [](const TireloEntry& entry) { benchmark::DoNotOptimize(entry); });
    }
}
BENCHMARK(BM_ReadEntry)->Unit(benchmark::kMicrosecond);

// The mascot's PNG decoded from its bytes, as every snapshot and timeline request does.
void BM_DecodeMascot(benchmark::State& state) {
    // A folder without a mascot leaves the stream unopened and the text empty, which selects the
    // generated picture below.
    std::ifstream file(sampleFolder().mascotFile(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(file), {});
    if (bytes.empty()) {
        // Without the peers' sample: a 256-pixel picture of our own.
        std::vector<std::uint32_t> pixels(256 * 256);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The multiplication spreads neighbouring indices over very different values, so the
            // picture is not one flat colour. The top byte is FF in every pixel: index 0 gives
            // 0xFF000000 and index 1 gives 0xFF9E3779.
            pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        }
        // The last argument is the length of a row in bytes: 256 pixels of four bytes each.
        bytes = *encodePng(pixels.data(), 256, 256, 256 * 4);
    }
    for (auto _ : state) {
        SharedPicture picture =
            Picture::decodePng(std::as_bytes(std::span(bytes.data(), bytes.size())));
        // A null picture means the decoder refused the bytes. The run stops with an error rather
        // than reporting the time of a failed decode.
        if (picture == nullptr) {
            state.SkipWithError("the mascot does not decode");
            return;
        }
        benchmark::DoNotOptimize(picture);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeMascot)->Unit(benchmark::kMicrosecond);

// The largest mascot the loader accepts (Picture::maxSide square), a gradient as a designer's
// export would be: what a request costs at worst.
void BM_DecodeLargestMascot(benchmark::State& state) {
    constexpr int side = static_cast<int>(Picture::maxSide);
    // The cast comes before the multiplication, so the pixel count is computed in std::size_t
    // rather than int.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Multiplying before dividing keeps the integer division from giving zero everywhere.
            // The level grows along the diagonal from 0 to at most 254, because x + y never
            // reaches 2 * side; it therefore fits the eight bits it is shifted into.
            const auto level = static_cast<std::uint32_t>((x + y) * 255 / (2 * side));
            pixels[static_cast<std::size_t>(y) * side + x] = 0xFF000000u | level << 16 | 0x80u;
        }
    }
    // Encoded once before the loop, so only decoding is timed.
    const std::string bytes = *encodePng(pixels.data(), side, side, side * 4);
    pixels = {};
    for (auto _ : state) {
        SharedPicture picture =
            Picture::decodePng(std::as_bytes(std::span(bytes.data(), bytes.size())));
        if (picture == nullptr) {
            state.SkipWithError("the largest mascot does not decode");
            return;
        }
        benchmark::DoNotOptimize(picture);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes.size());
    // Four bytes per decoded pixel, to set beside the compressed size. Starting from 4.0 makes the
    // whole product a double, so it cannot overflow an int.
    state.counters["pixel_bytes"] = 4.0 * side * side;
}
BENCHMARK(BM_DecodeLargestMascot)->Unit(benchmark::kMillisecond);

// Times building the view tree from an entry that is already loaded. The prepared stages keep the
// content but not the entry, so one request is sent here, before the loop, to obtain it.
void BM_Content(benchmark::State& state, std::size_t index) {
    const Widget& widget = bundle().widgets().at(index);
    const RequestAnswer answer = sendRequest(widget, WidgetRequest::snapshot,
                                             TimelineProviderContext{stagesOf(index).family, false},
                                             [] { return std::chrono::system_clock::now(); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(answer.entry.content());
    }
}

// Times layout alone, on content built beforehand. Preparing the stages has already laid out this
// content once, so the process's first layout is never in the loop.
void BM_Layout(benchmark::State& state, std::size_t index) {
    const Stages& stages = stagesOf(index);
    const TextMeasurer& measurer = textMeasurer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(layoutWidget(stages.content, stages.family, measurer));
    }
}

// Times rasterising alone, from a finished layout. Each iteration makes and destroys its own
// raster, so both are part of the measured time.
void BM_Draw(benchmark::State& state, std::size_t index) {
    const Stages& stages = stagesOf(index);
    for (auto _ : state) {
        Result<Raster> raster = rasterize(stages.laidOut, stages.options);
        if (!raster) {
            state.SkipWithError("drawing failed");
            return;
        }
        benchmark::DoNotOptimize(raster);
    }
}

// Drawing alone for the set of three: each laid-out widget rasterised at scale 2 (no request,
// layout or PNG encoding), as a set is drawn in a warm process.
void BM_DrawSetOfThree(benchmark::State& state) {
    const std::size_t count = bundle().widgets().size();
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            Result<Raster> raster = rasterize(stagesOf(i).laidOut, stagesOf(i).options);
            if (!raster) {
                state.SkipWithError("drawing failed");
                // Leaves both loops at once: after SkipWithError the benchmark must not go on
                // iterating.
                return;
            }
            benchmark::DoNotOptimize(raster);
        }
    }
}
BENCHMARK(BM_DrawSetOfThree)->Unit(benchmark::kMillisecond);

// Times PNG compression alone, on the raster kept by stagesOf, with the widgets' own encoding
// settings.
void BM_EncodePng(benchmark::State& state, std::size_t index) {
    const Raster& raster = stagesOf(index).raster;
    // Declared outside the loop so that the size from the last iteration can be reported as a
    // counter afterwards.
    std::size_t bytes = 0;
    for (auto _ : state) {
        Result<std::string> png = encodePng(raster.pixels.data(), raster.width, raster.height,
                                            raster.width * 4, widgetPngEncoding);
        if (!png) {
            state.SkipWithError("encoding failed");
            return;
        }
        bytes = png->size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

// Provider → entry → content → layout → drawing → PNG bytes, as the program does per widget.
std::size_t requestToPng(const Widget& widget) {
    // hostWidget covers everything up to the layout, and render does the drawing and the encoding.
    const HostedWidget hosted = hostWidget(widget, WidgetRequest::snapshot, textMeasurer(),
                                           [] { return std::chrono::system_clock::now(); });
    const Result<std::string> png =
        render(hosted.layout, widgetRenderOptions(hosted.family, benchScale, OutputFormat::png));
    // Zero stands for failure. It cannot be confused with a real result, since a PNG is never
    // empty.
    return png ? png->size() : 0;
}

// Unlike the single-stage benchmarks, this takes nothing from stagesOf: each iteration starts
// again from the request.
void BM_Request(benchmark::State& state, std::size_t index) {
    const Widget& widget = bundle().widgets().at(index);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = requestToPng(widget);
        if (bytes == 0) {
            state.SkipWithError("the request gave no PNG");
            return;
        }
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_RequestSetOfThree(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset for every set, so the counter shows the total size of one set of pictures and not
        // the sum over all iterations.
        bytes = 0;
        for (const Widget& widget : bundle().widgets()) {
            const std::size_t one = requestToPng(widget);
            if (one == 0) {
                state.SkipWithError("a request gave no PNG");
                return;
            }
            bytes += one;
        }
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RequestSetOfThree)->Unit(benchmark::kMillisecond);

// Per-widget cases, named after each widget's kind suffix.
const bool registered = [] {
    // The order must match TireloWidgetBundle::body, because position i is also the index into
    // widgets(). The second suffix, for instance, labels runs of widgets().at(1), the budget
    // widget; reordering only one of the two lists would put the wrong names on the results.
    const std::vector<std::string> suffixes{std::string(SafeToSpendWidget::kindSuffix),
                                            std::string(BudgetWidget::kindSuffix),
                                            std::string(UpcomingWidget::kindSuffix)};
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        const std::string& name = suffixes[i];
        // The trailing i is handed to the benchmark function as its index argument. Registering
        // runs no stage: the bundle and the prepared stages are built only when a benchmark first
        // asks for them.
        benchmark::RegisterBenchmark(("BM_Content/" + name).c_str(), BM_Content, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Layout/" + name).c_str(), BM_Layout, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Draw/" + name).c_str(), BM_Draw, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_EncodePng/" + name).c_str(), BM_EncodePng, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Request/" + name).c_str(), BM_Request, i)
            ->Unit(benchmark::kMillisecond);
    }
    // The value itself carries no information; initialising the constant is what runs the
    // registrations, during static initialisation.
    return true;
}();

} // namespace
} // namespace tirelo::bench
