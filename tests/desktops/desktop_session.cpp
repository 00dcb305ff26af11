/*
 * Runs real desktops for tests, each nested in a private Xvfb server with its own home, runtime
 * folder and session bus. The constructor brings up folders, then Xvfb, then the bus; a row of
 * desktopRows() then launches one desktop's programs on top and polls until they are usable. Rows
 * for nested Wayland compositors also fill in `client` and `clientX11Display`, which otherwise
 * stay on Xvfb. Commands reach the session by different ways: run() as the session's user in its
 * environment, x11() on Xvfb, and clientX11() on the X server the tested windows use.
 */
#include "desktops/desktop_session.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "toolkit/picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tirelo::testing {

// `run` serves as XDG_RUNTIME_DIR and holds the bus and compositor sockets; `home` is HOME, the
// parent of the XDG folders and the working folder of the started programs.
struct DesktopSessionFolders {
    std::filesystem::path run;
    std::filesystem::path home;
};

namespace {

// The programs of a desktop run as nobody when the tests run as root.
std::optional<UnprivilegedUser> sessionUser() {
    return nobodyAccount();
}

// Folders made by the tests would belong to root and be closed to the session's programs, so they
// change owner here. Without a separate session user nothing is changed. A failed chown throws,
// since the desktop could not write its own files.
void handOver(const std::filesystem::path& path) {
    if (const auto user = sessionUser()) {
        if (::chown(path.c_str(), user->uid, user->gid) != 0) {
            throw std::runtime_error("cannot hand " + path.string() + " to the session's user");
        }
    }
}

// Quotes `text` for the shell.
std::string quoted(const std::string& text) {
    // Inside single quotes the shell takes each character literally, but a single quote cannot be
    // escaped there. It is written by closing the quotes, adding \' and opening them again: it's
    // becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The trailing space matters, because run() puts this text directly before its `env` command. It
// is empty when no separate user is needed, and the command then runs as the tests' own user.
std::string setUserPrefix() {
    return sessionUser() ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
}

// The X display an Xwayland server of a compositor listens on, as its log says it
// ("... display :N ..."), once it does.
std::string displayIn(const std::string& log, const std::string& pattern) {
    // The pattern must have one capture group, whose text is returned: a log line ending in
    // "display :1" gives ":1". Empty means the line is not there yet, so callers can poll with a
    // log that is still growing.
    std::smatch match;
    if (std::regex_search(log, match, std::regex(pattern))) {
        return match[1];
    }
    return {};
}

// Asks in two steps, as window managers announce themselves: the root window's property gives the
// id of a check window, and that window's _NET_WM_NAME holds the name. With no window manager yet
// the first step finds no id and the answer is false, so this can be polled during start-up. It
// looks at Xvfb, not at a nested Xwayland.
bool windowManagerIs(const DesktopSession& session, const std::string& name) {
    const std::string check = session.x11("xprop -root _NET_SUPPORTING_WM_CHECK");
    std::smatch id;
    if (!std::regex_search(check, id, std::regex("window id # (0x[0-9a-f]+)"))) {
        return false;
    }
    return session.x11("xprop -id " + id[1].str() + " _NET_WM_NAME").find(name) !=
           std::string::npos;
}

// A window typed "desktop" is listed on `display` (the desktop program's window is there).
bool windowNamed(const DesktopSession& session, const std::string& name) {
    const std::string list = session.clientX11("wmctrl -l");
    // wmctrl puts the title at the end of each line, so the space before and the newline after
    // make the name match only at the end of a title, not in its middle.
    return list.find(" " + name + "\n") != std::string::npos;
}

// Goes through the ids in the window manager's client list and asks each for its type, one xprop
// call per window. The list exists only while a window manager keeps it, which is why the rows
// start that first. No X display or an empty list gives false.
bool desktopWindowOn(const DesktopSession& session) {
    const std::string list = session.clientX11("xprop -root _NET_CLIENT_LIST");
    std::regex id("0x[0-9a-f]+");
    for (std::sregex_iterator it(list.begin(), list.end(), id), end; it != end; ++it) {
        if (session.clientX11("xprop -id " + it->str() + " _NET_WM_WINDOW_TYPE")
                .find("_NET_WM_WINDOW_TYPE_DESKTOP") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The screen stops changing for `still` (start-up animations, a wallpaper loading, an overview
// closing).
bool settled(const DesktopSession& session, std::chrono::seconds limit,
             std::chrono::milliseconds still = std::chrono::milliseconds(2000)) {
    // Each new screenshot is compared with the one before, not with the first, so a slow change
    // keeps resetting the count. With the default of 2000 ms, eight equal comparisons in a row are
    // needed, as 8 * 250 = 2000. A screenshot that could not be taken counts as a change. The
    // callers here ignore the result: a screen that never rests costs them the limit but does not
    // fail the start.
    std::shared_ptr<const Picture> last = session.screenshot();
    int unchanged = 0;
    return waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            std::shared_ptr<const Picture> now = session.screenshot();
            const bool same =
                now && last && now->width() == last->width() &&
                std::equal(now->pixels(), now->pixels() + now->width() * now->height(),
                           last->pixels());
            last = now;
            unchanged = same ? unchanged + 1 : 0;
            return unchanged * 250 >= still.count();
        },
        limit);
}

// GNOME Shell starts in the overview: once it is there, Escape leaves it.
void leaveTheOverview(const DesktopSession& session) {
    const auto overview = [&] {
        return session.run("gdbus call --session --dest org.gnome.Shell --object-path "
                           "/org/gnome/Shell --method org.freedesktop.DBus.Properties.Get "
                           "org.gnome.Shell OverviewActive");
    };
    // The shell must first report the overview as open. Before that, "false" could just mean that
    // it has not opened yet, and the second wait would end too early.
    waitUntil([&] { return overview().find("true") != std::string::npos; },
              std::chrono::seconds(30));
    waitUntil(
        [&] {
            // The state is read before each key press, so no Escape is sent once the overview has
            // closed. The pause after a press gives the shell time to act on it before it is asked
            // again.
            if (overview().find("false") != std::string::npos) {
                return true;
            }
            // The key goes to Xvfb, where the shell either manages the screen itself or has its
            // nested window, so this works for the X11 and the Wayland rows alike.
            session.x11("xdotool key Escape");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
        },
        std::chrono::seconds(60));
    settled(session, std::chrono::seconds(30));
}

// An Xwayland server that the session's user started lets only that user in (with the
// authority file `authority`, when it wants one): the tests' programs (run as root) are let in
// too.
void letTheTestsIn(const DesktopSession& session, const std::string& display,
                   const std::string& authority = "") {
    // xhost has to come from a user the server already accepts, hence run(), which acts as the
    // session's user. DISPLAY and XAUTHORITY are set inside the command because the session's own
    // environment points at Xvfb and unsets XAUTHORITY. When the tests and the session share a
    // user, nothing needs opening.
    if (sessionUser()) {
        const std::string withAuthority = authority.empty() ? "" : " XAUTHORITY=" + authority;
        session.run("DISPLAY=" + display + withAuthority + " xhost +si:localuser:root");
    }
}

// X servers killed by earlier tests leave their lock file and socket behind, owned by whoever
// ran them; weston, started as another user, then fails to take the next display and crashes.
// Those whose server is gone are removed.
void clearStaleXDisplays() {
    // With the error code, a missing socket folder gives an empty loop instead of an exception,
    // and a file that cannot be removed is passed over.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp/.X11-unix", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("X")) {
            continue;
        }
        // The socket X1 belongs to the lock file /tmp/.X1-lock, which holds the server's process
        // id padded with spaces; the search for the first digit skips the padding.
        const auto lock = std::filesystem::path("/tmp") / ("." + name + "-lock");
        const std::string text = readText(lock);
        const auto digits = text.find_first_of("0123456789");
        // Signal 0 sends nothing and only tests whether the process exists. A server of another
        // user answers with EPERM, which still means it is running; only ESRCH means it is gone. A
        // lock without digits names no process and counts as gone too.
        const bool alive = digits != std::string::npos &&
                           (::kill(std::stoi(text.substr(digits)), 0) == 0 || errno != ESRCH);
        if (!alive) {
            std::filesystem::remove(lock, error);
            std::filesystem::remove(entry.path(), error);
        }
    }
}

// Builds the failure result of a row's start function: a text means failure, no value means the
// desktop is ready. `what` is the program for the message and `log` the name it was started under;
// the two may differ, as for nemo-desktop and "nemo". The log is cut to 600 characters to keep the
// message readable.
std::optional<std::string> failed(const DesktopSession& session, const std::string& what,
                                  const std::string& log) {
    return what + " did not start: " + session.errors(log).substr(0, 600);
}

// GNOME Shell nested on Wayland, with its own Xwayland; `extra` for the shell's environment,
// `options` for its command line.
std::optional<std::string> startGnomeOnWayland(DesktopSession& s, const Environment& extra,
                                               const std::vector<std::string>& options = {}) {
    // A second dbus-daemon on a private socket takes the place of the system bus, so the shell
    // does not depend on one running on the machine. It is started like any other program of the
    // session and ends with it.
    const std::string systemBus = (s.folder() / "run/system_bus").string();
    s.start("system-bus", {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--address=unix:path=" + systemBus});
    Environment environment{{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + systemBus},
                            {"XDG_CURRENT_DESKTOP", "GNOME"},
                            {"XDG_SESSION_TYPE", "wayland"},
                            {"MUTTER_DEBUG_DUMMY_MODE_SPECS", "1280x800"}};
    // insert keeps keys that are already there, so `extra` can add variables but not replace the
    // ones set above. DesktopSession::start does the opposite: what it is given replaces the
    // session's values.
    environment.insert(extra.begin(), extra.end());
    std::vector<std::string> argv{"gnome-shell", "--nested", "--wayland",
                                  "--wayland-display=tirelo-gnome"};
    argv.insert(argv.end(), options.begin(), options.end());
    s.start("gnome-shell", argv, environment);
    std::string display;
    if (!waitUntil(
            [&] {
                // Both signs are needed: the log names the Xwayland display, and the socket file
                // shows that Wayland clients can connect. Either may come first.
                display = displayIn(s.errors("gnome-shell"), "Using public X11 display (:[0-9]+)");
                return !display.empty() && std::filesystem::exists(s.folder() / "run/tirelo-gnome");
            },
            std::chrono::seconds(60))) {
        return failed(s, "gnome-shell", "gnome-shell");
    }
    // The shell chooses the rest of the authority file's name, so it is found by its beginning. If
    // there is none, `authority` stays empty and clientX11() leaves the variable out.
    std::string authority;
    for (const auto& entry : std::filesystem::directory_iterator(s.folder() / "run")) {
        if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth")) {
            authority = entry.path().string();
        }
    }
    s.client = {{"WAYLAND_DISPLAY", (s.folder() / "run/tirelo-gnome").string()},
                {"DISPLAY", display},
                {"XAUTHORITY", authority}};
    s.clientX11Display = display;
    // Done after `client` is filled in, though it does not use it: the overview is queried over
    // the session bus and closed through Xvfb.
    leaveTheOverview(s);
    return std::nullopt;
}

} // namespace

std::optional<std::string> startGnomeWithTheExtension(DesktopSession& s, int scale) {
    // Installed for the session's user, found by the shell as it starts; the shell starts
    // `tirelo-widgets` from its PATH, where the tests put theirs.
    const auto extensions = s.folder() / "home/.local/share/gnome-shell/extensions";
    // Copied through run(), so the files belong to the session's user. The target folder is made
    // first because cp -r into an existing folder puts the extension inside it under its own name;
    // with no such folder, the copy itself would become `extensions`.
    s.run("mkdir -p " + extensions.string() + " && cp -r " TIRELO_SHELL_EXTENSION " " +
          extensions.string());
    // Unsafe mode: the tests ask the shell what it lists (org.gnome.Shell.Eval).
    return startGnomeOnWayland(
        s,
        {{"PATH", s.shellCommandFolder().string() + ":/usr/local/bin:/usr/bin:/bin"},
         {"MUTTER_DEBUG_DUMMY_MONITOR_SCALES", std::to_string(scale)}},
        {"--unsafe-mode"});
}

DesktopSession::DesktopSession()
    : temp_(std::make_unique<TempFolder>()), folders_(std::make_unique<DesktopSessionFolders>()) {
    // Others may pass through the root folder but not list it, which is enough for the session's
    // user to reach `run` and `home` by their full paths.
    const std::filesystem::path& root = temp_->path();
    std::filesystem::permissions(root, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
    folders_->run = root / "run";
    folders_->home = root / "home";
    for (const auto& path : {folders_->run, folders_->home}) {
        std::filesystem::create_directories(path);
        handOver(path);
    }
    // A runtime folder is expected to be open to its owner alone, so the group's and others'
    // rights are taken away here.
    std::filesystem::permissions(folders_->run, std::filesystem::perms::owner_all);

    // Xvfb picks a free display itself and writes its number to descriptor 3, so sessions can run
    // side by side without agreeing on numbers. The pipe carries that number back here.
    int ready[2];
    if (::pipe(ready) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    xvfb_process_ =
        std::make_unique<Process>(Launch{.argv = {"Xvfb", "-displayfd", "3", "-screen", "0",
                                                  "1280x800x24", "-nolisten", "tcp", "-noreset"},
                                         .err = root / "xvfb.err",
                                         .extraFd = ready[1]});
    ::close(ready[1]);
    // The write end was closed on this side just above, so if Xvfb ends without writing, the read
    // meets the end of the pipe instead of blocking for ever. The number then stays empty and the
    // constructor throws; otherwise "7" and a newline give the display ":7".
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    xvfb_ = ":" + number;
    clientX11Display = xvfb_;
    // An empty value means that the variable is to be unset, not set to nothing. WAYLAND_DISPLAY
    // and XAUTHORITY are cleared this way so that a desktop the tests may be running in does not
    // leak into the clients.
    client = {{"DISPLAY", xvfb_}, {"WAYLAND_DISPLAY", ""}, {"XAUTHORITY", ""}};
    // Must be complete before the first start(), which copies it for each program. The bus address
    // can be named ahead because the daemon is told below to listen on just that path.
    environment_ = {{"DISPLAY", xvfb_},
                    {"HOME", folders_->home.string()},
                    {"XDG_RUNTIME_DIR", folders_->run.string()},
                    {"XDG_CONFIG_HOME", (folders_->home / ".config").string()},
                    {"XDG_DATA_HOME", (folders_->home / ".local/share").string()},
                    {"XDG_CACHE_HOME", (folders_->home / ".cache").string()},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folders_->run / "bus").string()},
                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                    {"NO_AT_BRIDGE", "1"},
                    {"WAYLAND_DISPLAY", ""},
                    {"XAUTHORITY", ""},
                    {"GDK_BACKEND", ""},
                    {"XDG_SESSION_TYPE", "x11"}};
    start("dbus", {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                   "--address=unix:path=" + (folders_->run / "bus").string()});
    // The socket file appears once the daemon listens. Waiting for it here lets every row start
    // programs that need the bus at once.
    if (!waitUntil([this] { return std::filesystem::exists(folders_->run / "bus"); })) {
        throw std::runtime_error("the session bus did not start");
    }
}

DesktopSession::~DesktopSession() {
    // The desktop's programs first (newest first), then the bus, then the display.
    while (!programs_.empty()) {
        // Taking programs from the back makes the order certain: a panel goes before its window
        // manager, and the bus, started first by the constructor, goes last. The body runs before
        // the members are destroyed, so the session's folders still exist while this happens.
        programs_.pop_back();
    }
    xvfb_process_.reset();
}

// Values in `extra` replace the session's for this program only. It returns without waiting for
// the program to be ready; callers poll for that. The reference stays valid as more programs are
// started, since the list holds pointers, and ends with the session.
Process& DesktopSession::start(const std::string& name, std::vector<std::string> argv,
                               const Environment& extra) {
    Environment environment = environment_;
    for (const auto& [key, value] : extra) {
        environment[key] = value;
    }
    // `name` chooses the log files, and errors() finds them by the same name, so programs of one
    // session need different names to keep their logs apart.
    programs_.push_back(std::make_unique<Process>(Launch{.argv = std::move(argv),
                                                         .environment = std::move(environment),
                                                         .out = folder() / (name + ".out"),
                                                         .err = folder() / (name + ".err"),
                                                         .workingFolder = folders_->home,
                                                         .asUser = sessionUser()}));
    return *programs_.back();
}

std::string DesktopSession::run(const std::string& command) const {
    // env takes its options before the variables it sets.
    std::string unset;
    // Variables with an empty value become -u options and the rest assignments, collected apart to
    // keep the order env needs. GDK_BACKEND empty and NO_AT_BRIDGE of 1 give: env -u GDK_BACKEND
    // NO_AT_BRIDGE='1'.
    std::string set;
    for (const auto& [key, value] : environment_) {
        (value.empty() ? unset : set) +=
            value.empty() ? " -u " + key : " " + key + "=" + quoted(value);
    }
    const std::string line = "env" + unset + set;
    // The command is quoted as one word for the inner sh, so its ~, && and $ are read there, with
    // the session's HOME and user, not by the outer shell. The error stream is joined to the
    // output, so the returned text holds both.
    return outputOf("cd " + quoted(folders_->home.string()) + " && " + setUserPrefix() + line +
                    " sh -c " + quoted(command) + " 2>&1");
}

const std::filesystem::path& DesktopSession::folder() const {
    return temp_->path();
}

// Only names the path. startGnomeWithTheExtension() puts it first in the shell's PATH, so a
// program found there wins over an installed one.
std::filesystem::path DesktopSession::shellCommandFolder() const {
    return folder() / "shell-bin";
}

std::string DesktopSession::x11(const std::string& command) const {
    // Runs as the tests' own user with the rest of their environment, unlike run(). The command is
    // not quoted: its words are split by the shell, and DISPLAY reaches only the first program if
    // several are joined by a pipe or &&. Error output is dropped, so a failure shows as empty
    // text.
    return outputOf("DISPLAY=" + xvfb_ + " " + command + " 2>/dev/null");
}

std::string DesktopSession::clientX11(const std::string& command) const {
    // With no X display for clients the answer is empty, which the window checks above read as "no
    // such window".
    if (clientX11Display.empty()) {
        return {};
    }
    // Some rows leave XAUTHORITY out of `client` and others set it empty; in both cases no
    // variable is put before the command.
    const auto authority = client.find("XAUTHORITY");
    const std::string prefix = authority != client.end() && !authority->second.empty()
                                   ? "XAUTHORITY=" + quoted(authority->second) + " "
                                   : "";
    return outputOf(prefix + "DISPLAY=" + clientX11Display + " " + command + " 2>/dev/null");
}

std::shared_ptr<const Picture> DesktopSession::screenshot() const {
    // Opens its own connection for each picture and closes it again, so polling keeps no X
    // resources. Nested compositors draw into a window on Xvfb, so their screens are captured here
    // as well. Null means that the display or the image could not be had.
    Display* display = XOpenDisplay(xvfb_.c_str());
    if (display == nullptr) {
        return nullptr;
    }
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
    std::shared_ptr<const Picture> picture;
    if (image != nullptr) {
        std::vector<std::uint32_t> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                // The screen has 24 bits of colour and no alpha, so the top byte is set to opaque.
                // Black therefore reads as 0xff000000, the value the KDE rows compare with.
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) |
                                 0xff000000u);
            }
        }
        picture = std::make_shared<const Picture>(width, height, std::move(pixels));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return picture;
}

std::string DesktopSession::errors(const std::string& name) const {
    return readText(folder() / (name + ".err"));
}

const std::vector<DesktopRow>& desktopRows() {
    // Built at the first call and kept until the program ends, so references to rows stay valid. A
    // field that a row does not name keeps its default. Each start function returns only when its
    // desktop is usable or a time limit has passed; a program that dies early is noticed through
    // that limit.
    static const std::vector<DesktopRow> rows{
        {.name = "openbox",
         .programs = {"openbox"},
         .start = [](DesktopSession& s) -> std::optional<std::string> {
             s.start("openbox", {"openbox", "--sm-disable"});
             if (!waitUntil([&] { return windowManagerIs(s, "Openbox"); })) {
                 return failed(s, "openbox", "openbox");
             }
             return std::nullopt;
         }},
        {.name = "xfce",
         .programs = {"xfwm4", "xfdesktop", "xfce4-panel"},
         .start = [](DesktopSession& s) -> std::optional<std::string> {
             // Puts the stock panel layout in the session's home before the panel first starts, so
             // it finds a configuration instead of having to ask for one.
             s.run("mkdir -p ~/.config/xfce4/xfconf/xfce-perchannel-xml && cp "
                   "/etc/xdg/xfce4/panel/default.xml "
                   "~/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml");
             s.start("xfwm4", {"xfwm4", "--replace"});
             // The window manager has to be there before xfdesktop, because the check for the
             // desktop window reads the client list that it keeps.
             if (!waitUntil([&] { return windowManagerIs(s, "Xfwm4"); },
                            std::chrono::seconds(20))) {
                 return failed(s, "xfwm4", "xfwm4");
             }
             s.start("xfdesktop", {"xfdesktop"});
             s.start("panel", {"xfce4-panel"});
             if (!waitUntil([&] { return desktopWindowOn(s); }, std::chrono::seconds(30))) {
                 return failed(s, "xfdesktop", "xfdesktop");
             }
             return std::nullopt;
         }},
        {.name = "mate",
         .programs = {"marco", "caja", "mate-panel"},
         .start = [](DesktopSession& s) -> std::optional<std::string> {
             // Set before marco starts, so that it is already compositing when it takes over the
             // screen.
             s.run("gsettings set org.mate.Marco.general compositing-manager true");
             s.start("marco", {"marco", "--replace"});
             if (!waitUntil([&] { return windowManagerIs(s, "Marco"); },
                            std::chrono::seconds(20))) {
                 return failed(s, "marco", "marco");
             }
             // -n opens no folder window, which would lie over the desktop; --force-desktop makes
             // caja draw the desktop whatever the settings say.
             s.start("caja", {"caja", "-n", "--force-desktop"});
             s.start("panel", {"mate-panel"});
             if (!waitUntil([&] { return desktopWindowOn(s); }, std::chrono::seconds(30))) {
                 return failed(s, "caja", "caja");
             }
             return std::nullopt;
         }},
        {
            .name = "cinnamon",
            .programs = {"cinnamon", "nemo-desktop"},
            .start = [](DesktopSession& s) -> std::optional<std::string> {
                const Environment cinnamon{{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}};
                // A slow start makes Cinnamon say that an applet failed to load, in a
                // notification at the top right, over the widgets and the tests' clicks: its
                // notifications go to the bottom.
                s.run("gsettings set org.cinnamon.desktop.notifications bottom-notifications true");
                s.start("cinnamon", {"cinnamon", "--replace"}, cinnamon);
                if (!waitUntil([&] { return windowManagerIs(s, "Muffin"); },
                               std::chrono::seconds(40))) {
                    return failed(s, "cinnamon", "cinnamon");
                }
                s.start("nemo", {"nemo-desktop"}, cinnamon);
                if (!waitUntil([&] { return desktopWindowOn(s); }, std::chrono::seconds(40))) {
                    return failed(s, "nemo-desktop", "nemo");
                }
                return std::nullopt;
            },

        },
        {.name = "gnome-x11",
         .programs = {"gnome-shell"},
         .start = [](DesktopSession& s) -> std::optional<std::string> {
             const std::string systemBus = (s.folder() / "run/system_bus").string();
             s.start("system-bus", {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--address=unix:path=" + systemBus});
             s.start("gnome-shell", {"gnome-shell", "--x11", "--replace"},
                     {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + systemBus},
                      {"XDG_CURRENT_DESKTOP", "GNOME"}});
             if (!waitUntil([&] { return windowManagerIs(s, "GNOME Shell"); },
                            std::chrono::seconds(60))) {
                 return failed(s, "gnome-shell", "gnome-shell");
             }
             leaveTheOverview(s);
             return std::nullopt;
         },
         .showDesktop = false},
        {.name = "gnome-wayland",
         .programs = {"gnome-shell", "Xwayland"},
         .start = [](DesktopSession& s) { return startGnomeOnWayland(s, {}); },
         .showDesktop = false},
        {.name = "gnome-wayland-extension",
         .programs = {"gnome-shell", "Xwayland", "gnome-extensions"},
         .start = [](DesktopSession& s) { return startGnomeWithTheExtension(s, 1); },
         .showDesktop = false,
         .x11Windows = false,
         .startedByShell = true},
        {.name = "kde-x11",
         .programs = {"kwin_x11", "plasmashell"},
         .start = [](DesktopSession& s) -> std::optional<std::string> {
             const Environment kde{{"XDG_CURRENT_DESKTOP", "KDE"},
                                   {"KDE_FULL_SESSION", "true"},
                                   {"KDE_SESSION_VERSION", "5"},
                                   {"QT_QPA_PLATFORM", "xcb"}};
             s.start("kwin", {"kwin_x11", "--replace"}, kde);
             if (!waitUntil([&] { return windowManagerIs(s, "KWin"); }, std::chrono::seconds(40))) {
                 return failed(s, "kwin_x11", "kwin");
             }
             s.start("plasmashell", {"plasmashell"}, kde);
             // Its desktop window and its panel.
             if (!waitUntil(
                     [&] {
                         // The desktop window and the panel can be listed while the screen is
                         // still black, so one point in the horizontal middle, away from the
                         // panel, is sampled until the wallpaper colours it. A failed screenshot
                         // counts as not ready.
                         const auto screen = s.screenshot();
                         return desktopWindowOn(s) && windowNamed(s, "Plasma") && screen &&
                                screen->pixel(640, 300) != 0xff000000u;
                     },
                     std::chrono::seconds(90))) {
                 return failed(s, "plasmashell", "plasmashell");
             }
             settled(s, std::chrono::seconds(60));
             return std::nullopt;
         }},
        {.name = "kde-wayland",
         .programs = {"kwin_wayland", "plasmashell", "Xwayland"},
         .start = [](DesktopSession& s) -> std::optional<std::string> {
             // The packaged binary carries a file capability that a container may refuse to
             // run: a copy without it, under the same name.
             const auto bin = s.folder() / "bin";
             std::filesystem::create_directories(bin);
             // copy_file throws if the target exists, so this row can be started once per session.
             // The rights are then set in full, because the session's user, who does not own the
             // copy, must be able to read and run it.
             std::filesystem::copy_file("/usr/bin/kwin_wayland", bin / "kwin_wayland");
             std::filesystem::permissions(
                 bin / "kwin_wayland",
                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
             const Environment kde{{"XDG_CURRENT_DESKTOP", "KDE"},
                                   {"KDE_FULL_SESSION", "true"},
                                   {"KDE_SESSION_VERSION", "5"},
                                   {"XDG_SESSION_TYPE", "wayland"},
                                   {"QT_QPA_PLATFORM", "wayland"}};
             // kwin runs the given shell line inside its session, where DISPLAY and XAUTHORITY
             // already point at its Xwayland. The line writes both to this file and then becomes
             // plasmashell, so plasmashell's errors land in the log named "kwin".
             const auto told = s.folder() / "run/xwayland-display";
             s.start(
                 "kwin",
                 {(bin / "kwin_wayland").string(), "--x11-display", s.xvfbDisplay(), "--width",
                  "1280", "--height", "800", "--socket", "tirelo-kwin", "--xwayland",
                  "--no-lockscreen", "--exit-with-session",
                  "sh -c 'echo $DISPLAY $XAUTHORITY > " + told.string() + "; exec plasmashell'"},
                 kde);
             if (!waitUntil([&] { return !readText(told).empty(); }, std::chrono::seconds(60))) {
                 return failed(s, "kwin_wayland", "kwin");
             }
             std::istringstream told_(readText(told));
             std::string display;
             std::string authority;
             // The file holds two words, the display and the authority file. If the second is
             // missing, `authority` stays empty and is then left out of the commands.
             told_ >> display >> authority;
             letTheTestsIn(s, display, authority);
             s.client = {{"WAYLAND_DISPLAY", (s.folder() / "run/tirelo-kwin").string()},
                         {"DISPLAY", display},
                         {"XAUTHORITY", authority}};
             s.clientX11Display = display;
             // plasmashell's wallpaper fills the black screen.
             if (!waitUntil(
                     [&] {
                         const auto screen = s.screenshot();
                         return screen && screen->pixel(640, 300) != 0xff000000u;
                     },
                     std::chrono::seconds(90))) {
                 return failed(s, "plasmashell", "kwin");
             }
             settled(s, std::chrono::seconds(60));
             return std::nullopt;
         },
         .showDesktopKey = "super+d"},
        {
            .name = "sway",
            .programs = {"sway", "Xwayland"},
            .start = [](DesktopSession& s) -> std::optional<std::string> {
                const auto told = s.folder() / "run/xwayland-display";
                {
                    // The inner block closes the stream, and so writes the file out, before sway
                    // reads it. sway runs the exec line with DISPLAY set to its Xwayland, which is
                    // how the display gets back here.
                    std::ofstream config(s.folder() / "home/sway.conf");
                    config << "output X11-1 resolution 1280x800 bg #3060a0 solid_color\n"
                              "default_border none\nxwayland enable\n"
                              "exec sh -c 'echo $DISPLAY > "
                           << told.string() << "'\n";
                }
                // Makes sway one window on Xvfb, drawn in software and without real input devices,
                // so it needs neither a graphics card nor a seat.
                s.start("sway", {"sway", "-c", (s.folder() / "home/sway.conf").string()},
                        {{"WLR_BACKENDS", "x11"},
                         {"WLR_RENDERER", "pixman"},
                         {"WLR_X11_OUTPUTS", "1"},
                         {"WLR_LIBINPUT_NO_DEVICES", "1"}});
                std::string socket;
                if (!waitUntil(
                        [&] {
                            for (const auto& entry :
                                 std::filesystem::directory_iterator(s.folder() / "run")) {
                                const std::string name = entry.path().filename().string();
                                // sway picks its socket's name itself, so it is searched for. The
                                // lock file beside it starts the same way (wayland-1 and
                                // wayland-1.lock) and must not be taken for it.
                                if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
                                    socket = entry.path().string();
                                }
                            }
                            return !socket.empty() && !readText(told).empty();
                        },
                        std::chrono::seconds(30))) {
                    return failed(s, "sway", "sway");
                }
                std::string display = readText(told);
                // Drops the newline that echo added: in ":1" plus newline the last other character
                // is at 1, so everything from 2 on is erased. For text of newlines alone, npos + 1
                // wraps to 0 and nothing is left.
                display.erase(display.find_last_not_of('\n') + 1);
                s.client = {{"WAYLAND_DISPLAY", socket}, {"DISPLAY", display}};
                letTheTestsIn(s, display);
                s.clientX11Display = display;
                return std::nullopt;
            },
            .showDesktop = false,
            .x11Windows = false,
            .place =
                [](const DesktopSession& s, const std::string& title, int x, int y) {
                    // The position is set through sway's control socket. Its name is matched by a
                    // pattern that the inner shell expands, where XDG_RUNTIME_DIR is the
                    // session's. The window is made floating first, since a tiled one has no free
                    // position.
                    return s.run("swaymsg -s \"$(ls \"$XDG_RUNTIME_DIR\"/sway-ipc.*.sock)\" "
                                 "'[title=\"" +
                                 title + "\"] floating enable, move absolute position " +
                                 std::to_string(x) + " " + std::to_string(y) + "'")
                               .find("\"success\": true") != std::string::npos;
                },
        },
        {.name = "weston",
         .programs = {"weston", "Xwayland"},
         .start = [](DesktopSession& s) -> std::optional<std::string> {
             // Must come before the start, because weston takes its Xwayland display as it comes
             // up.
             clearStaleXDisplays();
             s.start("weston",
                     {"weston", "--backend=x11-backend.so", "--width=1280", "--height=800",
                      "--socket=tirelo-weston", "--xwayland", "--idle-time=0"});
             std::string display;
             if (!waitUntil(
                     [&] {
                         // Both streams are searched, so it does not matter which of them weston
                         // writes the line to.
                         display = displayIn(readText(s.folder() / "weston.err") +
                                                 readText(s.folder() / "weston.out"),
                                             "xserver listening on display (:[0-9]+)");
                         return !display.empty();
                     },
                     std::chrono::seconds(30))) {
                 return failed(s, "weston", "weston");
             }
             // weston's X11 backend moves its pointer by the X pointer's steps, counted from
             // where it last saw the X pointer: in the corner, where both stop, they agree.
             s.x11("xdotool mousemove 0 0");
             s.client = {{"WAYLAND_DISPLAY", (s.folder() / "run/tirelo-weston").string()},
                         {"DISPLAY", display}};
             // Comes before the display is given to clientX11(), whose commands run as the tests'
             // user and would otherwise be refused.
             letTheTestsIn(s, display);
             s.clientX11Display = display;
             return std::nullopt;
         },
         .showDesktop = false,
         .keepsBelow = false},
    };
    return rows;
}

} // namespace tirelo::testing
