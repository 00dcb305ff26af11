#pragma once

// Where the shown widgets' windows go: their kept places (the positions file), their default
// places, the monitors as they are now, and a dragged widget's landing. The geometry itself is
// the pure functions of desktop/placement.h and desktop/alignment.h; this part applies them to
// the windows and keeps the file up to date.

#include <gdk/gdk.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/desktop_widgets.h"
#include "desktop/placement.h"
#include "shell_extension.h"
#include "widget_window.h"

namespace tirelo::desktop {

class WidgetPlaces {
  public:
    // `shown` and `windows` (by catalogue index; a null window: not shown) are the host's;
    // `shell`, when the shell extension places the windows, too.
    WidgetPlaces(GdkDisplay* display, SurfaceKind kind, const std::vector<DesktopWidget>& widgets,
                 const std::vector<bool>& shown,
                 const std::vector<std::unique_ptr<WidgetWindow>>& windows, ShellExtension* shell,
                 std::filesystem::path positionsFile, bool keepPlaces, bool verbose,
                 std::ostream& err);
    ~WidgetPlaces();
    WidgetPlaces(const WidgetPlaces&) = delete;
    WidgetPlaces& operator=(const WidgetPlaces&) = delete;

    // Reads the places kept in the positions file (a problem is said, and the widget it
    // concerns goes to its default place).
    void readKept();
    // Where each shown widget goes on the monitors as they are now (by catalogue index; none
    // for a widget not shown): on its remembered monitor when that is there, else at its default
    // place among the shown widgets on the primary one; inside the work area. Empty while there
    // is no monitor at all.
    std::vector<std::optional<Placement>> current();
    // Moves window `i` to `placement`.
    void place(std::size_t i, const Placement& placement);
    // Every shown window to where a restart would put it, and window `added`, new, moved off
    // any widget that is there.
    void placeWithAdded(std::size_t added);
    // Window `i` was dragged to `corner`: margins from its monitor's corner for a layer
    // surface, the display's points otherwise. It lines up with the others, and its place is
    // kept.
    void dropped(std::size_t i, Point corner);
    // Every widget goes back to its default place: the kept places are forgotten.
    void putBack();
    // Monitors come, go, change size or scale: the widgets move back onto them.
    void followMonitors();
    // The monitors or their work areas changed: the widgets move back onto them.
    void monitorsChanged() { onMonitorsChanged(this); }

  private:
    void replace();
    Rect displayFrame(std::size_t i) const;
    std::vector<Rect> framesBut(std::size_t except) const;
    Placement aligned(std::size_t i, Placement placement) const;
    void remember(std::size_t i, Point corner);
    void watchMonitor(GdkMonitor* monitor);
    static void onMonitorAdded(gpointer self, GdkMonitor* monitor);
    static void onMonitorsChanged(gpointer self);
    static gboolean onReplace(gpointer self);

    GdkDisplay* display_;
    SurfaceKind kind_;
    const std::vector<DesktopWidget>& widgets_;
    const std::vector<bool>& shown_;
    const std::vector<std::unique_ptr<WidgetWindow>>& windows_;
    ShellExtension* shell_;
    std::filesystem::path positionsFile_;
    bool keepPlaces_; // written into the positions file, else kept for this run only
    bool verbose_;
    std::ostream& err_;

    std::vector<Monitor> monitors_;
    std::vector<std::size_t> windowMonitors_; // each window's monitor, in monitors_
    std::map<std::string, Place> places_;     // kept, by widget id
    guint replaceIdle_ = 0;
};

} // namespace tirelo::desktop
