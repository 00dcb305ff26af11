#include "x11_desktop_stacking.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "x11_properties.h"

namespace tirelo::desktop {
namespace {

bool isDesktopTyped(GdkDisplay* display, Window window) {
    const Atom desktop =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const std::vector<unsigned long> types =
        listProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    return std::find(types.begin(), types.end(), desktop) != types.end();
}

// Sends the root window a client message about `window`, as EWMH asks of pagers and clients.
void sendToRoot(GdkDisplay* display, Window window, const char* message,
                const std::array<long, 5>& data) {
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, message);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    gdk_x11_display_error_trap_push(display);
    XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    gdk_x11_display_error_trap_pop_ignored(display);
}

bool supports(GdkScreen* screen, const char* hint) {
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string(hint));
}

// Each window used with the desktop's group, on every workspace and out of every list.
void keepOnTheDesktop(GtkWindow* window, GdkWindowTypeHint type) {
    gtk_window_set_type_hint(window, type);
    gtk_window_set_keep_below(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
}

// A window typed "desktop" that nothing sees or clicks: 1 × 1 point with empty shapes.
GtkWidget* makeCompanion() {
    GtkWidget* companion = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(companion);
    gtk_window_set_title(window, "tirelo-widgets");
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, 1, 1);
    gtk_window_set_accept_focus(window, FALSE);
    keepOnTheDesktop(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
    gtk_widget_realize(companion);
    cairo_region_t* nothing = cairo_region_create();
    gdk_window_shape_combine_region(gtk_widget_get_window(companion), nothing, 0, 0);
    gdk_window_input_shape_combine_region(gtk_widget_get_window(companion), nothing, 0, 0);
    cairo_region_destroy(nothing);
    gtk_widget_show(companion);
    return companion;
}

} // namespace

std::shared_ptr<X11DesktopStacking> X11DesktopStacking::of(GdkScreen* screen,
                                                           const X11WindowManagerRule& rule) {
    static std::map<std::pair<GdkScreen*, X11Keeping>, std::weak_ptr<X11DesktopStacking>> kept;
    std::weak_ptr<X11DesktopStacking>& entry = kept[{screen, rule.keeping}];
    std::shared_ptr<X11DesktopStacking> stacking = entry.lock();
    if (!stacking) {
        stacking = std::make_shared<X11DesktopStacking>(screen, rule);
        entry = stacking;
    }
    return stacking;
}

X11DesktopStacking::X11DesktopStacking(GdkScreen* screen, const X11WindowManagerRule& rule)
    : screen_(screen), keeping_(rule.keeping), remapAfterNewDesktops_(rule.remapAfterNewDesktops),
      placesAtMappingOnly_(rule.placesAtMappingOnly) {
    if (keeping_ == X11Keeping::desktopWindows) {
        GdkWindow* root = gdk_screen_get_root_window(screen_);
        gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) |
                                                              GDK_PROPERTY_CHANGE_MASK));
        gdk_window_add_filter(root, onRootEvent, this);
    }
}

X11DesktopStacking::~X11DesktopStacking() {
    for (const auto& [window, widget] : mappingInPlace_) {
        gdk_window_remove_filter(window, onWindowEvent, this);
    }
    if (keeping_ == X11Keeping::desktopWindows) {
        gdk_window_remove_filter(gdk_screen_get_root_window(screen_), onRootEvent, this);
    }
    if (companion_ != nullptr) {
        gtk_widget_destroy(companion_);
    }
}

void X11DesktopStacking::prepare(GtkWidget* widget) {
    GtkWindow* window = GTK_WINDOW(widget);
    if (keeping_ == X11Keeping::desktopWindows) {
        keepOnTheDesktop(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
        return;
    }
    keepOnTheDesktop(window, GDK_WINDOW_TYPE_HINT_NORMAL);
    // A click gives it the focus, as a click on the desktop does: KWin activates it at the
    // click, so its menu has the keyboard. An activation asked for when the menu opens is
    // sometimes refused under KWin on Wayland, where the active window is a Wayland one.
    gtk_window_set_accept_focus(window, TRUE);
    if (companion_ == nullptr) {
        companion_ = makeCompanion();
    }
    g_signal_connect(widget, "map", G_CALLBACK(onMapped), this);
}

void X11DesktopStacking::keep(GdkWindow* window) {
    ours_[gdk_x11_window_get_xid(window)] = window;
    if (keeping_ == X11Keeping::desktopWindows) {
        raiseAboveOtherDesktops(gdk_x11_get_server_time(window));
    }
}

void X11DesktopStacking::show(GtkWidget* window, int x, int y) {
    if (placesAtMappingOnly_) {
        mapInPlace(window, x, y);
        return;
    }
    gtk_widget_show(window);
    keep(gtk_widget_get_window(window));
}

void X11DesktopStacking::forget(GdkWindow* window) {
    ours_.erase(gdk_x11_window_get_xid(window));
    if (const auto pending = mappingInPlace_.find(window); pending != mappingInPlace_.end()) {
        gdk_window_remove_filter(window, onWindowEvent, this);
        mappingInPlace_.erase(pending);
    }
}

// Such a manager answers a request to move with a place of its own choosing, but takes the
// window's place from the moves it sees when the window asks to be mapped. For one move the
// window is its own master (override-redirect), so that the move happens without the manager
// and is seen by it; the window is then mapped at once, because the requests to move that GTK
// sends on its way to mapping would reach the manager first. GTK shows the window once the
// server has mapped it.
void X11DesktopStacking::mapInPlace(GtkWidget* widget, int x, int y) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const Window id = gdk_x11_window_get_xid(window);
    const int scale = gdk_window_get_scale_factor(window);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    gdk_x11_display_error_trap_push(display);
    XChangeWindowAttributes(xdisplay, id, CWOverrideRedirect, &attributes);
    XMoveWindow(xdisplay, id, x * scale, y * scale);
    attributes.override_redirect = False;
    XChangeWindowAttributes(xdisplay, id, CWOverrideRedirect, &attributes);
    gdk_x11_display_error_trap_pop_ignored(display);
    mappingInPlace_[window] = widget;
    gdk_window_add_filter(window, onWindowEvent, this);
    gdk_window_show_unraised(window);
}

// GTK is told at the server's word, before it reads the mapping itself: a toplevel it did not
// map, it would unmap again.
GdkFilterReturn X11DesktopStacking::onWindowEvent(GdkXEvent* event, GdkEvent*, gpointer self) {
    const auto* xevent = static_cast<const XEvent*>(event);
    auto* stacking = static_cast<X11DesktopStacking*>(self);
    if (xevent->type != MapNotify) {
        return GDK_FILTER_CONTINUE;
    }
    GdkWindow* mapped = gdk_x11_window_lookup_for_display(gdk_screen_get_display(stacking->screen_),
                                                          xevent->xmap.window);
    const auto pending = stacking->mappingInPlace_.find(mapped);
    if (pending == stacking->mappingInPlace_.end()) {
        return GDK_FILTER_CONTINUE;
    }
    GtkWidget* shown = pending->second;
    gdk_window_remove_filter(mapped, onWindowEvent, stacking);
    stacking->mappingInPlace_.erase(pending);
    gtk_widget_show(shown);
    stacking->keep(mapped);
    return GDK_FILTER_CONTINUE;
}

// Out of the window switcher too: KWin lists normal windows there whatever the taskbar hint
// says, unless they carry its own state.
void X11DesktopStacking::onMapped(GtkWidget* window, gpointer) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    const auto skipSwitcher = static_cast<long>(
        gdk_x11_get_xatom_by_name_for_display(display, "_KDE_NET_WM_STATE_SKIP_SWITCHER"));
    constexpr long add = 1;
    constexpr long fromApplication = 1;
    sendToRoot(display, gdk_x11_window_get_xid(gdkWindow), "_NET_WM_STATE",
               {add, skipSwitcher, 0, fromApplication, 0});
}

GdkFilterReturn X11DesktopStacking::onRootEvent(GdkXEvent* event, GdkEvent*, gpointer self) {
    const auto* xevent = static_cast<const XEvent*>(event);
    auto* stacking = static_cast<X11DesktopStacking*>(self);
    if (xevent->type == PropertyNotify &&
        xevent->xproperty.atom ==
            gdk_x11_get_xatom_by_name_for_display(gdk_screen_get_display(stacking->screen_),
                                                  "_NET_CLIENT_LIST_STACKING")) {
        stacking->raiseAboveOtherDesktops(static_cast<std::uint32_t>(xevent->xproperty.time));
    }
    return GDK_FILTER_CONTINUE;
}

// The stacking order is read from the manager's list (bottom first); each of our windows below
// another program's desktop window goes just above the highest of those.
void X11DesktopStacking::raiseAboveOtherDesktops(std::uint32_t now) {
    if (ours_.empty()) {
        return;
    }
    GdkDisplay* display = gdk_screen_get_display(screen_);
    const Window root = gdk_x11_window_get_xid(gdk_screen_get_root_window(screen_));
    const std::vector<unsigned long> stacking =
        listProperty(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    auto highestForeign = stacking.rend();
    std::set<unsigned long> otherDesktops;
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        if (!ours_.contains(*it) && isDesktopTyped(display, *it)) {
            if (highestForeign == stacking.rend()) {
                highestForeign = it;
            }
            otherDesktops.insert(*it);
        }
    }
    const bool newDesktop = !std::includes(otherDesktops_.begin(), otherDesktops_.end(),
                                           otherDesktops.begin(), otherDesktops.end());
    otherDesktops_ = std::move(otherDesktops);
    if (remapAfterNewDesktops_ && newDesktop) {
        for (const auto& [id, window] : ours_) {
            gdk_window_hide(window);
            gdk_window_show_unraised(window);
        }
        return;
    }
    if (highestForeign == stacking.rend()) {
        return;
    }
    const bool restack = supports(screen_, "_NET_RESTACK_WINDOW");
    for (auto it = std::next(highestForeign); it != stacking.rend(); ++it) {
        if (!ours_.contains(*it)) {
            continue;
        }
        if (restack) {
            constexpr long fromPager = 2; // a request the manager honours as the user's
            sendToRoot(display, *it, "_NET_RESTACK_WINDOW",
                       {fromPager, static_cast<long>(*highestForeign), Above, 0, 0});
        } else {
            // Managers ignore a raise from a window whose last user time is older than the
            // active window's: the change of stacking that called for it is the newest time.
            gdk_x11_window_set_user_time(ours_.at(*it), now);
            gdk_x11_display_error_trap_push(display);
            XRaiseWindow(gdk_x11_display_get_xdisplay(display), *it);
            gdk_x11_display_error_trap_pop_ignored(display);
        }
    }
}

} // namespace tirelo::desktop
