#pragma once

// The drawing side of the `desktop` command. The window process never reads the data files: at
// start, before the toolkit opens the display, it starts the drawing service as a fresh image of
// `tirelo-widgets` (which links no desktop toolkit), and asks it for pictures. The answers come
// as sealed memory files, read without trusting any of their numbers.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/drawing/drawing_service.h"
#include "desktop/desktop_widgets.h"

namespace tirelo {

struct DesktopDrawingSettings {
    DataFolder folder;
    bool verbose = false;
};

class DesktopDrawing final : public desktop::WidgetPainter {
  public:
    // Starts the drawing service and waits until it has loaded the fonts. Returns nullopt after
    // one line on `err` when it cannot (fonts missing, no process).
    static std::optional<DesktopDrawing> start(const DesktopDrawingSettings& settings,
                                               std::ostream& err);

    bool start(const desktop::DrawingRequest& request) override;
    int descriptor() const override { return service_.descriptor(); }
    desktop::DrawnSet finish() override;

    pid_t process() const { return service_.process(); }

  private:
    DesktopDrawing(DrawingService service, std::ostream& err)
        : service_(std::move(service)), err_(&err) {}

    DrawingService service_;
    std::vector<std::string> requested_; // the widgets of the drawing under way
    std::ostream* err_;
};

// The `tirelo-widgets` program beside this one, which runs the drawing service.
std::filesystem::path drawingProgram();

} // namespace tirelo
