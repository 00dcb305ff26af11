#pragma once

// How the widgets' X11 windows stay on the desktop under the running window manager. Most
// managers keep windows typed "desktop" below every other window, on every workspace and
// through "show desktop", but stack them among the desktop program's own desktop window
// (plasmashell, caja, nemo, xfdesktop, pcmanfm), which a click or a late start raises over
// them. Where a manager must be treated otherwise, its rule is in the one table of the .cpp.

#include <gdk/gdk.h>

#include <string>
#include <string_view>

namespace tirelo::desktop {

enum class X11Keeping {
    // Windows typed "desktop", raised again just above any other desktop window that comes
    // over them.
    desktopWindows,
    // Normal windows kept below the others, grouped with a hidden window typed "desktop", so
    // that the manager counts them as the desktop's (shown through "show desktop"), and kept
    // out of the window switcher. For KWin, which draws windows typed "desktop" opaque.
    belowWithTheDesktop,
};

struct X11WindowManagerRule {
    X11Keeping keeping = X11Keeping::desktopWindows;
    // Said once at start when the manager cannot keep the widgets below other windows.
    std::string_view limitation;
    // The manager stacks a desktop window mapped after the widgets above them, whatever its own
    // list says (muffin's compositor): the widgets are mapped again after it.
    bool remapAfterNewDesktops = false;
    // The manager takes a window's place from where it stands when it asks to be mapped, and
    // moves mapped windows only itself, whatever their program asks (weston's): each widget is
    // put in place just before it is mapped, mapped anew to move, and dragged by the manager.
    bool placesAtMappingOnly = false;
    // Points at the top of each monitor that the manager's own panel covers while it publishes
    // no work area that leaves it out (weston's desktop shell, whose panel is at the top unless
    // its configuration moves it).
    double unpublishedTopPanel = 0;
};

// The running manager's name (`_NET_SUPPORTING_WM_CHECK`'s `_NET_WM_NAME`); empty when none
// says it.
std::string windowManagerName(GdkScreen* screen);

X11WindowManagerRule ruleForWindowManager(std::string_view name);

} // namespace tirelo::desktop
