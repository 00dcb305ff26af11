#pragma once

// The desktop host: one borderless window per widget on the user's desktop (an X11 window kept
// below the others, or a layer-shell surface on Wayland), each showing the picture the drawing
// gave it at the window's device scale. The host never draws a widget itself: it asks a
// `WidgetPainter` for pictures when a window appears, its scale changes, the data files change
// or a timeline's reload date comes, and paints what it gets.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/desktop_widgets.h"
#include "system/folder_watch.h"

namespace tirelo::desktop {

struct DesktopOptions {
    bool normalWindows = false; // normal undecorated windows kept below, not desktop windows
    bool clickThrough = false;  // clicks pass through the widgets (which cannot be dragged)
    bool verbose = false;
    std::filesystem::path positionsFile;
    // Which widgets are shown, kept across runs; the menu writes it.
    std::filesystem::path shownFile;
    // The widgets chosen on the command line for this run only: the menu then writes nothing.
    std::optional<std::vector<std::string>> onlyWidgets;
    // False when the settings folder cannot be written (the caller has said so): places and the
    // shown widgets are then kept for this run only, without a word at each change.
    bool keepSettings = true;
    // Readable once SIGINT or SIGTERM came (they are blocked and wait there from the first
    // instant of the process).
    int stopDescriptor = -1;
};

// Opens the display, shows the widgets (`widgets` is the whole catalogue, in the order the
// painter draws it) and keeps them up to date until a stop signal or "Quit" in their menu; a
// change `dataFiles` notices draws them again. Returns the exit status: 0 when stopped, 2 when
// the display cannot be opened, goes away or the painter is gone (each said in one line on
// `err`). The display's instance lock is the caller's to take, before it starts anything.
int runDesktopHost(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
                   WidgetPainter& painter, FolderWatch& dataFiles, std::ostream& err);

} // namespace tirelo::desktop
