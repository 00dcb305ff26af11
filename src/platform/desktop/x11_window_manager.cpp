/*
 * Finds out which window manager runs, by the name it publishes, and picks the rule for keeping
 * widgets on the desktop under it. The name from the first function is meant for the second, which
 * compares it exactly with a small table and otherwise returns the default rule.
 */
#include "x11_window_manager.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>

#include "x11_properties.h"

namespace tirelo::desktop {
namespace {

struct NamedRule {
    std::string_view name;
    X11WindowManagerRule rule;
};

// The managers whose rule differs from the default (windows typed "desktop", raised above other
// desktop windows), by the name they give.
constexpr std::array exceptions{
    NamedRule{"KWin", {X11Keeping::belowWithTheDesktop, {}}},
    NamedRule{"Mutter (Muffin)", {X11Keeping::desktopWindows, {}, true}},
    NamedRule{"Weston WM",
              {X11Keeping::desktopWindows,
               "weston cannot keep windows below the others: a window raised over the widgets "
               "covers them until it is moved",
               false, true, 32}},
};

} // namespace

std::string windowManagerName(GdkScreen* screen) {
    GdkDisplay* display = gdk_screen_get_display(screen);
    const Window root = gdk_x11_window_get_xid(gdk_screen_get_root_window(screen));
    // The root's property names a window of the manager's, and that window carries the name.
    const std::vector<unsigned long> check =
        listProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) {
        return {};
    }
    const Atom utf8 = gdk_x11_get_xatom_by_name_for_display(display, "UTF8_STRING");
    // An unreadable name becomes an empty one, which matches no exception and so gets the default
    // rule.
    return textProperty(display, check.front(), "_NET_WM_NAME", utf8).value_or("");
}

X11WindowManagerRule ruleForWindowManager(std::string_view name) {
    for (const NamedRule& exception : exceptions) {
        // Case and every character count: a name with a version appended would get the default
        // rule.
        if (name == exception.name) {
            return exception.rule;
        }
    }
    return {};
}

} // namespace tirelo::desktop
