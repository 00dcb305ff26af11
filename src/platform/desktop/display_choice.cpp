#include "display_choice.h"

#include <gdk/gdk.h>
#include <wayland-client.h>

#include <X11/Xlib.h>

#include <cstring>

namespace tirelo::desktop {
namespace {

void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto* compositor = static_cast<WaylandCompositor*>(data);
    const std::string_view name(interface);
    if (name == "zwlr_layer_shell_v1") {
        compositor->layerShell = true;
    } else if (name == "gtk_shell1") {
        compositor->family = WaylandCompositor::Family::mutter;
    } else if (name == "org_kde_plasma_shell" || name == "org_kde_kwin_blur_manager" ||
               name == "org_kde_kwin_shadow_manager") {
        compositor->family = WaylandCompositor::Family::kwin;
    } else if (name == "weston_desktop_shell" || name == "weston_capture_v1" ||
               name == "weston_screenshooter") {
        compositor->family = WaylandCompositor::Family::weston;
    }
}

void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

// The X display that DISPLAY names lets this user in (an Xwayland server may not: another
// user's, or one that wants an authority file the session did not pass on).
bool xwaylandAnswers() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

} // namespace

std::optional<WaylandCompositor> probeWaylandCompositor() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    WaylandCompositor compositor;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &compositor);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) {
        return std::nullopt;
    }
    return compositor;
}

DisplayChoice chooseDisplay(const std::optional<WaylandCompositor>& compositor,
                            const std::optional<std::string>& gdkBackend, bool x11Display,
                            bool verbose, std::ostream& err) {
    if (gdkBackend || !compositor) {
        return DisplayChoice::asTheToolkitChooses;
    }
    // KWin hides every layer surface not typed "desktop" while it peeks at the desktop, and
    // stacks those typed so among plasmashell's desktop window, which a click on the wallpaper
    // raises over them. Its X11 windows kept below with a desktop window of their own group
    // stay through both, as on KWin's X11 session.
    const bool keptBetterOnX11 = compositor->family == WaylandCompositor::Family::kwin;
    if (compositor->layerShell && !keptBetterOnX11) {
        return DisplayChoice::asTheToolkitChooses;
    }
    if (x11Display && xwaylandAnswers()) {
        // Its X11 windows can be kept on the desktop; its own windows cannot (GNOME Shell), or
        // not through everything (KWin).
        if (verbose) {
            err << "display: " << (compositor->layerShell ? "KWin" : "Wayland without layer-shell")
                << ": the widgets are X11 windows, through Xwayland\n";
        }
        return DisplayChoice::x11ThroughXwayland;
    }
    return compositor->layerShell ? DisplayChoice::asTheToolkitChooses
                                  : DisplayChoice::waylandPlain; // which the host says in one line
}

void applyDisplayChoice(DisplayChoice choice) {
    if (choice == DisplayChoice::x11ThroughXwayland) {
        gdk_set_allowed_backends("x11");
    } else if (choice == DisplayChoice::waylandOfTheShell) {
        gdk_set_allowed_backends("wayland");
    }
}

} // namespace tirelo::desktop
