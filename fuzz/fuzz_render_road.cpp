// The whole road on arbitrary bytes: the input up to its first NUL byte is widget.json, the rest
// is widget-mascotte.png (no NUL: no picture file). Both are decoded the way the loaders do, made
// into the timeline's entry, and each of the three widgets is built, laid out by the host driver
// and drawn to PNG. Whatever the bytes, drawing must succeed and give a picture of the widget's
// size.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "app/bundle/tirelo_widget_bundle.h"
#include "host/host_driver.h"
#include "model/widget_data_json.h"
#include "toolkit/picture.h"
#include "toolkit/text_engine.h"

namespace {

using namespace tirelo;

[[noreturn]] void failure(const std::string& what) {
    std::fprintf(stderr, "fuzz_render_road: %s\n", what.c_str());
    std::abort();
}

template <class Configuration>
void drawOne(const Configuration& configuration, const TireloEntry& entry) {
    const WidgetFamily family = configuration.supportedFamilies().front();
    const LayoutNode layout = layoutWidget(configuration.content(entry), family, textMeasurer());
    constexpr double scale = 1;
    const Result<std::string> png =
        render(layout, widgetRenderOptions(family, scale, OutputFormat::png));
    if (!png) {
        failure("cannot draw " + configuration.kind() + ": " + png.reason());
    }
    const auto picture = Picture::decodePng(std::as_bytes(std::span(png->data(), png->size())));
    const Size size = sizeOf(family);
    if (!picture || picture->width() != static_cast<int>(size.width * scale) ||
        picture->height() != static_cast<int>(size.height * scale)) {
        failure("the drawing of " + configuration.kind() + " is not a PNG of the widget's size");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::as_bytes(std::span(data, size));
    const auto nul = std::find(bytes.begin(), bytes.end(), std::byte{0});
    const auto json = bytes.first(static_cast<std::size_t>(nul - bytes.begin()));

    TireloEntry entry;
    entry.date = std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000));
    DecodeResult decoded = decodeWidgetData(json);
    if (decoded) {
        entry.data = std::move(decoded).value();
    }
    if (nul != bytes.end()) {
        entry.mascot = Picture::decodePng(bytes.subspan(json.size() + 1));
    }

    static const auto safeToSpend = SafeToSpendWidget{}.body();
    static const auto budget = BudgetWidget{}.body();
    static const auto upcoming = UpcomingWidget{}.body();
    drawOne(safeToSpend, entry);
    drawOne(budget, entry);
    drawOne(upcoming, entry);
    return 0;
}
