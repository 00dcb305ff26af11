/*
 * Copies GDK's monitors into the plain Monitor records that the placement works on. Both functions
 * walk GDK's list in the same order, so the index from primaryMonitor fits the vector from
 * monitorsOf as long as the monitors do not change between the two calls.
 */
#include "monitors.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <string>

#include "x11_window_manager.h"

namespace tirelo::desktop {
namespace {

Rect rectOf(const GdkRectangle& r) {
    return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
            static_cast<double>(r.height)};
}

std::string identityOf(GdkMonitor* monitor) {
    const char* make = gdk_monitor_get_manufacturer(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    std::string id = make != nullptr ? make : "";
    if (model != nullptr && *model != '\0') {
        id += (id.empty() ? "" : " ") + std::string(model);
    }
    return id.empty() ? std::string("monitor") : id;
}

// What the X11 manager's own panel covers at the top of a monitor whose work area is the whole
// monitor.
double unpublishedTopPanel(GdkDisplay* display) {
    // The window manager is looked up through X11, so other displays get 0, which leaves their
    // work areas as GDK gives them.
    if (!GDK_IS_X11_DISPLAY(display)) {
        return 0;
    }
    return ruleForWindowManager(windowManagerName(gdk_display_get_default_screen(display)))
        .unpublishedTopPanel;
}

} // namespace

std::vector<Monitor> monitorsOf(GdkDisplay* display) {
    const double topPanel = unpublishedTopPanel(display);
    std::vector<Monitor> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry;
        GdkRectangle workArea;
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &workArea);
        std::string id = identityOf(monitor);
        // Earlier ones may already carry a number, so both forms count: for three monitors "A",
        // the second finds one and becomes "A #2", the third finds two and becomes "A #3".
        const auto same = std::count_if(monitors.begin(), monitors.end(), [&](const Monitor& m) {
            return m.id == id || m.id.starts_with(id + " #");
        });
        if (same > 0) {
            id += " #" + std::to_string(same + 1);
        }
        Rect usable = rectOf(workArea);
        // A work area that differs from the geometry already leaves room for panels and is kept.
        // With a panel of 30, a full 1080 high area starts 30 lower and is 1050 high.
        if (topPanel > 0 && usable == rectOf(geometry)) {
            usable.y += topPanel;
            usable.height -= topPanel;
        }
        monitors.push_back({id, rectOf(geometry), usable});
    }
    return monitors;
}

std::size_t primaryMonitor(GdkDisplay* display) {
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        if (gdk_display_get_monitor(display, i) == primary) {
            return static_cast<std::size_t>(i);
        }
    }
    // Also reached when GDK names no primary monitor, since null matches none in the list.
    return 0;
}

} // namespace tirelo::desktop
