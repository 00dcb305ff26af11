#pragma once

// The drawing side of the `desktop` command. The window process never reads the data files: at
// start, before the toolkit opens the display (so while the program has one thread), it starts
// a drawing process that loads the fonts and confines itself. For each request that process
// starts a short-lived child that confines itself to the data folder as it is at that moment,
// draws the chosen widgets' timeline entries into a memory file and exits; the memory file goes
// back to the window process, which checks every size in it before using a pixel.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/desktop_host.h"
#include "timeline/data_files.h"

namespace tirelo {

struct DesktopDrawingSettings {
    DataFolder folder;
    bool verbose = false;
};

class DesktopDrawing final : public desktop::WidgetPainter {
  public:
    // Starts the drawing process and waits until it has loaded the fonts. Returns nullopt after
    // one line on `err` when it cannot (fonts missing, no process).
    static std::optional<DesktopDrawing> start(const DesktopDrawingSettings& settings,
                                               std::ostream& err);
    DesktopDrawing(DesktopDrawing&& other) noexcept;
    DesktopDrawing& operator=(DesktopDrawing&&) = delete;
    ~DesktopDrawing() override;

    bool start(const desktop::DrawingRequest& request) override;
    int descriptor() const override { return socket_; }
    desktop::DrawnSet finish() override;

  private:
    DesktopDrawing(int socket, pid_t process, std::ostream& err)
        : socket_(socket), process_(process), err_(&err) {}

    int socket_ = -1;
    pid_t process_ = -1;
    std::vector<std::string> requested_; // the widgets of the drawing under way
    std::ostream* err_;
};

} // namespace tirelo
