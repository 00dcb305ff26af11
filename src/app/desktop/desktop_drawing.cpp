/*
 * Connects the desktop host to the drawing service, which runs as a separate program under a
 * supervisor. The host starts a request, then calls finish until it yields a set; requested_
 * carries the asked-for suffixes from one to the other, so that the answer can be matched to them.
 * Failures are written to the error stream, and the returned set still carries a reload date for
 * the next try.
 */
#include "app/desktop/desktop_drawing.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "app/commands/commands.h"
#include "timeline/tirelo_provider.h"

#ifndef TIRELO_PROGRAM_FROM_DESKTOP
#error "TIRELO_PROGRAM_FROM_DESKTOP must be defined by the build"
#endif

namespace tirelo {

// Finds the program relative to the running executable, not the current folder. If the executable
// were /opt/a/libexec/host and the macro "../bin/draw", the result would be /opt/a/bin/draw;
// lexically_normal folds the ".." as text, without following links.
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
    // `server` is worked out once, when the lambda is made, so each start through it uses the same
    // program and settings.
    Result<DrawingSupervisor> started = DrawingSupervisor::start(
        // The service loads its fonts while the window process starts the toolkit.
        [server = servedBy(drawingProgram(), service)] {
            return DrawingService::start(server, DrawingService::Readiness::toldLater);
        },
        err);
    if (!started) {
        // The reason is written here, so a caller that gets nullopt need only stop.
        err << programName << ": cannot start drawing: " << oneLine(started.reason()) << '\n';
        return std::nullopt;
    }
    return DesktopDrawing(std::move(started).value(), err);
}

bool DesktopDrawing::start(const desktop::DrawingRequest& request) {
    DrawingOptions options;
    options.request = request.kind;
    options.scale = request.scale;
    options.widgets = request.widgets;
    // Replaced at each request: drawnSet reads the next answer against these names and in this
    // order.
    requested_ = request.widgets;
    return drawing_.request(options, DrawingSink::Takes::pixels);
}

std::optional<desktop::DrawnSet> DesktopDrawing::finish() {
    // A single step may not complete an answer; nullopt then leaves the host's pictures untouched.
    std::optional<Result<DrawingAnswer>> answer = drawing_.step();
    if (!answer) {
        return std::nullopt;
    }
    std::istringstream note(drawing_.note());
    // The note is split first so that each of its lines goes through oneLine separately.
    for (std::string line; std::getline(note, line);) {
        *err_ << oneLine(line) << '\n';
    }
    if (*answer) {
        return drawnSet(std::move(*answer).value());
    }
    *err_ << programName << ": drawing failed: " << oneLine(answer->reason())
          << "; keeping the previous pictures until the next reload or change\n";
    // Try again at the provider's reload interval, as `watch` does after a failed round.
    desktop::DrawnSet drawn;
    drawn.reload = std::chrono::system_clock::now() + TireloProvider::reloadInterval;
    return drawn;
}

// Takes the answer by value so that pixel owners and texts can be moved out of it.
desktop::DrawnSet DesktopDrawing::drawnSet(DrawingAnswer answer) const {
    desktop::DrawnSet drawn;
    drawn.reload = answer.reload;
    drawn.language = answer.language;
    // A widget that could not be drawn keeps its picture; the others get theirs.
    for (const WidgetFailure& failure : answer.failures) {
        *err_ << programName << ": " << oneLine(failure.reason)
              << "; keeping its previous picture until the next reload or change\n";
    }
    for (const std::string& suffix : requested_) {
        const auto found = std::find_if(
            answer.widgets.begin(), answer.widgets.end(),
            [&suffix](const AnsweredWidget& widget) { return widget.suffix == suffix; });
        const bool failed = std::any_of(
            answer.failures.begin(), answer.failures.end(),
            [&suffix](const WidgetFailure& failure) { return failure.suffix == suffix; });
        // Tested before the check for a missing drawing, so that a widget reported as failed is
        // skipped and does not count as an incomplete answer.
        if (failed) {
            continue;
        }
        if (found == answer.widgets.end() ||
            !std::holds_alternative<AnsweredPixels>(found->drawing)) {
            *err_ << programName << ": drawing gave an incomplete answer\n";
            // One gap voids the whole set. If A, B and C were requested and B is neither drawn nor
            // failed, A's image is dropped and C is not looked at.
            drawn.images.clear();
            break;
        }
        AnsweredPixels& pixels = std::get<AnsweredPixels>(found->drawing);
        // Braced values are evaluated left to right, so the size and pixels are read before the
        // owner is moved.
        drawn.images.push_back(
            {suffix,
             {pixels.width, pixels.height, pixels.pixels, std::move(pixels.owner)},
             pixels.scale,
             std::move(found->texts)});
    }
    // Reached after an incomplete answer, and also when each requested widget failed; the
    // provider's interval then replaces the answer's reload date.
    if (drawn.images.empty()) {
        drawn.reload = std::chrono::system_clock::now() + TireloProvider::reloadInterval;
    }
    return drawn;
}

} // namespace tirelo
