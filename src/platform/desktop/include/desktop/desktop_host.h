#pragma once

// The desktop host: one borderless window per widget on the user's desktop (an X11 window kept
// below the others, or a layer-shell surface on Wayland), each showing the picture the drawing
// gave it at the window's device scale. The host never draws a widget itself: it asks a
// `WidgetPainter` for pictures when a window appears, its scale changes, the data files change
// or a timeline's reload date comes, and paints what it gets.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/geometry.h"

namespace tirelo::desktop {

struct DesktopWidget {
    std::string id;          // names the widget in the positions file, e.g. "budget"
    std::string title;       // the window's title, e.g. "Budget du mois"
    std::string description; // what it shows, for people choosing widgets
    Size size;               // in points
    bool medium = false;     // of the medium family, else the small one
};

// Which entry a drawing shows, as a widget host asks its providers: the sample with no data read
// (placeholder), one quick entry (snapshot), or the timeline's entry for now (timeline).
enum class DrawingKind { placeholder, snapshot, timeline };

struct DrawingRequest {
    DrawingKind kind = DrawingKind::timeline;
    int scale = 1;
    // The kind suffixes of the widgets to draw ("budget"), in the order the answer keeps.
    std::vector<std::string> widgets;
};

// One widget's picture: premultiplied ARGB32 (native byte order), `size × scale` pixels.
struct DrawnImage {
    std::string id; // the widget's kind suffix
    int width = 0;
    int height = 0;
    int scale = 1;
    std::vector<std::uint32_t> pixels;
    // Its accessible description: the texts the picture shows, in reading order, as drawn (an
    // ellipsis where a text was cut), taken from the laid-out widget by the drawing process.
    std::vector<std::string> texts;
};

// The answer to one drawing request.
struct DrawnSet {
    int scale = 1;
    // One image per requested widget, in the request's order; empty when the drawing failed (the
    // painter has said why), and the windows keep their previous pictures.
    std::vector<DrawnImage> images;
    // When to draw again; nullopt: only on a change.
    std::optional<std::chrono::system_clock::time_point> reload;
    // The snapshot's language as the drawing read it ("en"; empty: none), which the menu and
    // "Edit widgets" follow.
    std::string language;
};

// Draws widgets elsewhere (another process), and answers later.
class WidgetPainter {
  public:
    virtual ~WidgetPainter() = default;
    // Starts drawing what `request` asks for. False when the painter is gone for good.
    virtual bool start(const DrawingRequest& request) = 0;
    // Becomes readable when the answer to start() has come.
    virtual int descriptor() const = 0;
    // Reads what came on descriptor(): the answer to start(), or, when nothing was asked,
    // discards it (the set is then empty). Never throws.
    virtual DrawnSet finish() = 0;
};

// What a reading of the data files' events found: nothing of theirs; a complete change (a file
// renamed into place or closed after writing, removed, its permissions changed), drawn at once;
// or a file still being written, drawn once the writer paused.
enum class FileChange { none, complete, writing };

// Notices changes of the data files: a descriptor to wait on, and a reading of its events.
struct ChangeSource {
    int descriptor = -1;
    std::function<FileChange()> readEvents;
};

struct DesktopOptions {
    bool normalWindows = false; // normal undecorated windows kept below, not desktop windows
    bool clickThrough = false;  // clicks pass through the widgets (which cannot be dragged)
    bool verbose = false;
    std::filesystem::path positionsFile;
    // Which widgets are shown, kept across runs; the menu writes it.
    std::filesystem::path shownFile;
    // The widgets chosen on the command line for this run only: the menu then writes nothing.
    std::optional<std::vector<std::string>> onlyWidgets;
    // Readable once SIGINT or SIGTERM came (they are blocked and wait there from the first
    // instant of the process).
    int stopDescriptor = -1;
};

// Opens the display, shows the widgets (`widgets` is the whole catalogue, in the order the
// painter draws it) and keeps them up to date until a stop signal or "Quit" in their menu.
// Returns the exit status: 0 when stopped, 2 when the display cannot be opened, goes away or the
// painter is gone (each said in one line on `err`). The display's instance lock is the caller's
// to take, before it starts anything.
int runDesktopHost(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
                   WidgetPainter& painter, const ChangeSource& changes, std::ostream& err);

} // namespace tirelo::desktop
