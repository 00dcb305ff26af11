#include "app/desktop/desktop_drawing.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "app/commands/commands.h"
#include "timeline/tirelo_provider.h"

#ifndef TIRELO_PROGRAM_FROM_DESKTOP
#error "TIRELO_PROGRAM_FROM_DESKTOP must be defined by the build"
#endif

namespace tirelo {

std::filesystem::path drawingProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / TIRELO_PROGRAM_FROM_DESKTOP).lexically_normal();
}

std::optional<DesktopDrawing> DesktopDrawing::start(const DesktopDrawingSettings& settings,
                                                    std::ostream& err) {
    DrawingServiceSettings service;
    service.folder = settings.folder;
    service.verbose = settings.verbose;
    Result<DrawingService> started = DrawingService::launch(drawingProgram(), service);
    if (!started) {
        err << programName << ": cannot start drawing: " << started.reason() << '\n';
        return std::nullopt;
    }
    return DesktopDrawing(std::move(started).value(), err);
}

bool DesktopDrawing::start(const desktop::DrawingRequest& request) {
    DrawingOptions options;
    options.request = request.kind;
    options.scale = request.scale;
    options.widgets = request.widgets;
    requested_ = request.widgets;
    return service_.request(options, DrawingSink::Takes::pixels);
}

desktop::DrawnSet DesktopDrawing::finish() {
    desktop::DrawnSet drawn;
    const bool asked = service_.pending();
    Result<DrawingAnswer> answer = service_.finish();
    if (!service_.note().empty()) {
        *err_ << service_.note() << '\n';
    }
    if (!asked && service_.lastFault() != DrawingFault::gone) {
        return drawn; // something came unasked: discarded
    }
    if (answer) {
        drawn.reload = answer->reload;
        drawn.language = answer->language;
        // A widget that could not be drawn keeps its picture; the others get theirs.
        for (const WidgetFailure& failure : answer->failures) {
            *err_ << programName << ": " << oneLine(failure.reason)
                  << "; keeping its previous picture until the next reload or change\n";
        }
        for (const std::string& suffix : requested_) {
            const auto found = std::find_if(
                answer->widgets.begin(), answer->widgets.end(),
                [&suffix](const AnsweredWidget& widget) { return widget.suffix == suffix; });
            const bool failed = std::any_of(
                answer->failures.begin(), answer->failures.end(),
                [&suffix](const WidgetFailure& failure) { return failure.suffix == suffix; });
            if (failed) {
                continue;
            }
            if (found == answer->widgets.end() ||
                !std::holds_alternative<DrawnPixels>(found->drawing)) {
                drawn.images.clear();
                *err_ << programName << ": drawing gave an incomplete answer\n";
                break;
            }
            DrawnPixels& pixels = std::get<DrawnPixels>(found->drawing);
            drawn.images.push_back({suffix, std::move(pixels.raster),
                                    static_cast<int>(pixels.scale), std::move(found->texts)});
        }
    } else if (service_.lastFault() != DrawingFault::gone) {
        *err_ << programName << ": drawing " << answer.reason()
              << "; keeping the previous pictures until the next reload or change\n";
    }
    if (drawn.images.empty()) {
        // Try again at the provider's reload interval, as `watch` does after a failed round.
        drawn.reload = std::chrono::system_clock::now() + TireloProvider::reloadInterval;
    }
    return drawn;
}

} // namespace tirelo
