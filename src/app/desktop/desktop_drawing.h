#pragma once

// The drawing side of the `desktop` command. The window process never reads the data files: at
// start, before the toolkit opens the display, it starts the drawing service as a fresh image of
// `tirelo-widgets` (which links no desktop toolkit), and asks it for pictures. The answers come
// as sealed memory files, read without trusting any of their numbers. A service that dies is
// started again the same way, and a drawing lost on the way drawn again (see
// app/drawing/drawing_supervisor.h); the windows keep their pictures meanwhile.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/drawing/drawing_service.h"
#include "app/drawing/drawing_supervisor.h"
#include "desktop/desktop_widgets.h"

namespace tirelo {

struct DesktopDrawingSettings {
    DataFolder folder;
    bool verbose = false;
};

class DesktopDrawing final : public desktop::WidgetPainter {
  public:
    // Starts the drawing service without waiting for it to load its fonts: the window process
    // starts the toolkit meanwhile. Returns nullopt after one line on `err` when no process can
    // be started; a service that cannot load its fonts makes the painter gone (gone() says
    // "cannot start drawing: ...").
    static std::optional<DesktopDrawing> start(const DesktopDrawingSettings& settings,
                                               std::ostream& err);

    bool start(const desktop::DrawingRequest& request) override;
    int descriptor() const override { return drawing_.descriptor(); }
    std::optional<desktop::DrawnSet> finish() override;
    std::optional<std::string> gone() const override { return drawing_.ended(); }

  private:
    DesktopDrawing(DrawingSupervisor drawing, std::ostream& err)
        : drawing_(std::move(drawing)), err_(&err) {}

    desktop::DrawnSet drawnSet(DrawingAnswer answer) const;

    DrawingSupervisor drawing_;
    std::vector<std::string> requested_; // the widgets of the drawing under way
    std::ostream* err_;
};

// The `tirelo-widgets` program beside this one, which runs the drawing service.
std::filesystem::path drawingProgram();

} // namespace tirelo
