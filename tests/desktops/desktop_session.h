#pragma once

// The desktops people run, each started headless for a test: an Xvfb display of its own that
// shows the whole session (a nested Wayland compositor draws into a window of it), a private
// D-Bus session and, where the shell asks for one, a stand-in system bus, and the desktop's own
// window manager or compositor, desktop program and panel, run as an unprivileged user when the
// tests run as root (several refuse root). Input goes through the Xvfb display (xdotool), which
// also gives the screenshots.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"
#include "toolkit/picture.h"

namespace tirelo::testing {

struct DesktopSessionFolders;

class DesktopSession {
  public:
    // Starts Xvfb (1280 × 800) and the session's bus; the desktop's programs come with start().
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts one of the desktop's programs as the session's user, with the session's variables
    // and `extra` ones; its output goes to NAME.out and NAME.err in the session's folder.
    Process& start(const std::string& name, std::vector<std::string> argv,
                   const Environment& extra = {});
    // Runs a shell command as the session's user, with the session's variables; its output.
    std::string run(const std::string& command) const;

    const std::filesystem::path& folder() const;
    // Where the session's shell finds the programs it starts before those of the system.
    std::filesystem::path shellCommandFolder() const;
    const std::string& xvfbDisplay() const { return xvfb_; }
    // The variables of the session's own programs.
    const Environment& environment() const { return environment_; }

    // Where the program under test connects: DISPLAY, WAYLAND_DISPLAY (a path) and XAUTHORITY,
    // as the session sets them. Filled in by the desktop's start.
    Environment client;
    // The X display the client's windows are on (the Xvfb one, or an Xwayland server).
    std::string clientX11Display;

    // Runs `command` with DISPLAY set to the Xvfb display (xdotool, for input).
    std::string x11(const std::string& command) const;
    // Runs `command` with the client's X display (xprop, wmctrl); empty without one.
    std::string clientX11(const std::string& command) const;
    // The Xvfb screen as shown now, opaque.
    std::shared_ptr<const Picture> screenshot() const;

    std::string errors(const std::string& name) const;

  private:
    std::unique_ptr<TempFolder> temp_;
    std::unique_ptr<DesktopSessionFolders> folders_;
    std::unique_ptr<Process> xvfb_process_;
    std::string xvfb_;
    Environment environment_;
    std::vector<std::unique_ptr<Process>> programs_;
};

// One desktop: its name, the programs it needs, and how it starts.
struct DesktopRow {
    std::string name;
    std::vector<std::string> programs; // all installed, or the row is skipped
    // Starts the desktop in `session` and waits until it has settled; a reason when it cannot
    // (the row is then skipped with it, never passed).
    std::function<std::optional<std::string>(DesktopSession&)> start;
    // What the desktop offers that a check needs.
    bool showDesktop = true;    // an EWMH "show desktop" (or a key for it, below)
    std::string showDesktopKey; // a key to press through Xvfb instead of EWMH
    bool x11Windows = true;     // the widgets are X11 windows (else layer surfaces)
    bool keepsBelow = true;     // the compositor can keep windows below the others
    // The shell starts the widgets itself (its extension, installed by start() and enabled by
    // the test): the test only chooses their command line, through shellCommandFolder().
    bool startedByShell = false;
    // Puts the test's window titled `title` at (x, y), for a compositor that places windows
    // itself; none: the window's own request is honoured.
    std::function<bool(const DesktopSession&, const std::string& title, int x, int y)> place;
    // Why the widgets do not yet hold every check there: the row is skipped, saying so.
    std::string doesNotHoldYet;
};

const std::vector<DesktopRow>& desktopRows();

// GNOME Shell nested on Wayland at `scale`, with the widgets' extension installed (the
// "gnome-wayland-extension" row at 1x).
std::optional<std::string> startGnomeWithTheExtension(DesktopSession& session, int scale);

inline void PrintTo(const DesktopRow& row, std::ostream* out) {
    *out << row.name;
}

} // namespace tirelo::testing
