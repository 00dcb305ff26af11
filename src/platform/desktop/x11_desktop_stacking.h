#pragma once

// Keeps the widgets' X11 windows on the desktop under the running window manager's rule
// (x11_window_manager.h): windows typed "desktop" are raised again just above any other desktop
// window stacked over them (the desktop program's, raised by a click on the wallpaper or mapped
// late); windows kept below with the desktop get their hidden "desktop" companion and stay out
// of the window switcher.

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "x11_window_manager.h"

namespace tirelo::desktop {

class X11DesktopStacking {
  public:
    // The one keeper of `screen` under `rule`, shared by the windows that use it.
    static std::shared_ptr<X11DesktopStacking> of(GdkScreen* screen,
                                                  const X11WindowManagerRule& rule);

    X11DesktopStacking(GdkScreen* screen, const X11WindowManagerRule& rule);
    ~X11DesktopStacking();
    X11DesktopStacking(const X11DesktopStacking&) = delete;
    X11DesktopStacking& operator=(const X11DesktopStacking&) = delete;

    // Before `window` (a toplevel GtkWindow, not realized yet) is shown: its type and states.
    void prepare(GtkWidget* window);
    // Shows `window` (realized), its top-left corner at `x`, `y` points, and keeps it until
    // `forget`.
    void show(GtkWidget* window, int x, int y);
    void forget(GdkWindow* window);
    // The manager moves mapped windows itself: a drag is its own, and a window is moved by
    // mapping it anew.
    bool placesAtMappingOnly() const { return placesAtMappingOnly_; }

  private:
    static GdkFilterReturn onRootEvent(GdkXEvent* event, GdkEvent*, gpointer self);
    static GdkFilterReturn onWindowEvent(GdkXEvent* event, GdkEvent*, gpointer self);
    static void onMapped(GtkWidget* window, gpointer self);
    void keep(GdkWindow* window);
    void mapInPlace(GtkWidget* window, int x, int y);
    // `now`: the X server time of the change that calls for it.
    void raiseAboveOtherDesktops(std::uint32_t now);

    GdkScreen* screen_;
    X11Keeping keeping_;
    bool remapAfterNewDesktops_;
    bool placesAtMappingOnly_;
    std::set<unsigned long> otherDesktops_;    // other programs' desktop windows, as last seen
    std::map<unsigned long, GdkWindow*> ours_; // the kept windows, by X id
    // Windows mapped in place whose mapping the server has not confirmed yet.
    std::map<GdkWindow*, GtkWidget*> mappingInPlace_;
    GtkWidget* companion_ = nullptr;
};

} // namespace tirelo::desktop
