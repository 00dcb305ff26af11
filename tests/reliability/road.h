#pragma once

// The whole road in process, as the program takes it: a provider over a data folder, the
// bundle's widgets, the host driver's layout, and the renderer's PNG bytes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "host/host_driver.h"
#include "model/widget_data_json.h"
#include "support/temp_folder.h"
#include "toolkit/text_engine.h"

namespace tirelo::testing {

inline const std::filesystem::path& snapshotFixture() {
    static const std::filesystem::path path = fixtures() / "app" / "widget.json";
    return path;
}
inline const std::filesystem::path& mascotFixture() {
    static const std::filesystem::path path = fixtures() / "app" / "mascot.png";
    return path;
}

inline std::span<const std::byte> asBytes(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

inline std::string sampleJson() {
    return encodeWidgetData(WidgetData::sample()).value();
}

// A provider whose entries all carry one date, so that equal files give equal answers.
inline TireloProvider providerOver(const std::filesystem::path& folder) {
    return TireloProvider(DataFolder::at(folder), [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000));
    });
}

// One request for `widget`, laid out and drawn as PNG bytes at `scale`, or why the renderer
// failed.
inline Result<std::string> drawWidget(const Widget& widget, WidgetRequest request,
                                      double scale = 1) {
    const HostedWidget hosted = hostWidget(widget, request, textMeasurer(),
                                           [] { return std::chrono::system_clock::now(); });
    return render(hosted.layout, widgetRenderOptions(hosted.family, scale, OutputFormat::png));
}

// Bytes this process has read through read() so far (the kernel's count), when it tells.
inline std::optional<std::uint64_t> bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace tirelo::testing
