#pragma once

// Which display the widgets go on, chosen before GTK opens one: the Wayland compositor when it
// has layer-shell (surfaces below the windows), else its Xwayland server, where X11's window
// types and states keep the widgets on the desktop, else the compositor's plain windows. KWin,
// whose layer surfaces do not stay through peeking at the desktop and a click on the wallpaper
// both, gets X11 windows through Xwayland too. Started by the GNOME Shell extension, the shell's
// own Wayland connection, whose windows the extension keeps.

#include <optional>
#include <ostream>
#include <string>

namespace tirelo::desktop {

// What a Wayland compositor offers, read from the globals it announces.
struct WaylandCompositor {
    bool layerShell = false;
    // Which compositor it is, where a message or a rule depends on it.
    enum class Family { other, mutter, kwin, weston } family = Family::other;
};

// Connects to the compositor that WAYLAND_DISPLAY names (or the default socket) and lists its
// globals; nullopt when there is none to connect to.
std::optional<WaylandCompositor> probeWaylandCompositor();

enum class DisplayChoice {
    asTheToolkitChooses,
    x11ThroughXwayland,
    waylandPlain,
    waylandOfTheShell
};

// Decides from the environment and the compositor (`compositor`, nullopt: none); Xwayland is
// said with `verbose`. The user's own GDK_BACKEND is kept.
DisplayChoice chooseDisplay(const std::optional<WaylandCompositor>& compositor,
                            const std::optional<std::string>& gdkBackend, bool x11Display,
                            bool verbose, std::ostream& err);

// Applies the choice before gtk_init: Xwayland means GDK's X11 backend only, the shell's
// connection its Wayland backend only.
void applyDisplayChoice(DisplayChoice choice);

} // namespace tirelo::desktop
