// The widgets on each desktop people run, started headless (desktop_session.h), checked as a
// user would see them: at their place, transparent corners over the wallpaper; below an
// application's window, even after a click on them; kept through a click on the wallpaper, a
// desktop window mapped after them, another workspace and "show desktop"; out of the task
// lists; dragged to where the pointer took them and kept there after a restart; their menu
// driven with the keyboard; and nothing on the error stream but the one line a fallback says.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "desktop/display_servers.h"
#include "desktops/desktop_session.h"
#include "support/polling.h"
#include "toolkit/png_encoder.h"

namespace tirelo::testing {
namespace {

constexpr std::uint32_t coverColour = 0xffff00ff;   // an application's window: magenta
constexpr std::uint32_t desktopColour = 0xff00c0c0; // another desktop window: teal

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

constexpr const char* shellExtension = "tirelo-widgets@tirelo";

// The widgets' program, run as a user would start it in that session, or as the session's shell
// starts it (its extension enabled).
class Widgets {
  public:
    Widgets(DesktopSession& session, const TempFolder& folder, bool startedByShell = false)
        : session_(session), folder_(folder), startedByShell_(startedByShell) {
        std::filesystem::create_directories(folder / "data");
        std::filesystem::create_directories(folder / "config");
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
        folder.write("data/widget.json", outputOf(std::string(TIRELO_PROGRAM) + " sample"));
        const auto user = nobodyAccount();
        if (startedByShell && user) {
            // Run by the shell as the session's user.
            for (const auto& path :
                 {folder.path(), folder / "data", folder / "data/widget.json", folder / "config"}) {
                EXPECT_EQ(::chown(path.c_str(), user->uid, user->gid), 0);
            }
        }
    }

    // Starts the program; when the shell starts it, enables the extension the first time and
    // kills the program the next ones (the shell starts it again).
    void start() {
        if (startedByShell_) {
            startInTheShell();
            return;
        }
        Environment environment = session_.client;
        environment["XDG_CONFIG_HOME"] = (folder_ / "config").string();
        environment["XDG_RUNTIME_DIR"] = (folder_ / "run").string();
        environment["GDK_SCALE"] = "";
        environment["GDK_BACKEND"] = "";
        environment["DBUS_SESSION_BUS_ADDRESS"] = "";
        ++runs_;
        process_.reset();
        process_ =
            std::make_unique<Process>(Launch{.argv = {TIRELO_PROGRAM, "desktop", "--data-dir",
                                                      (folder_ / "data").string(), "--verbose"},
                                             .environment = std::move(environment),
                                             .err = errorFile()});
    }

    std::filesystem::path errorFile() const {
        return folder_ / ("stderr." + std::to_string(runs_));
    }
    std::string errors() const { return readText(errorFile()); }

    // Stops the program (SIGTERM, or the extension disabled): whether it ended, with status 0
    // where the test can know it.
    bool stop() {
        if (!startedByShell_) {
            process_->signal(SIGTERM);
            return process_->exitWithin(std::chrono::seconds(5)) == 0;
        }
        const pid_t running = pid();
        session_.run(std::string("gnome-extensions disable ") + shellExtension);
        return waitUntil([&] { return running > 0 && ::kill(running, 0) != 0; },
                         std::chrono::seconds(5));
    }

    // The program the shell started last (0 before it wrote its id).
    pid_t pid() const {
        const std::string text = readText(folder_ / "pid");
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }

    // Where the program says `suffix` is, in points from its monitor's corner: at the start
    // ("at") or after a drag ("moved to").
    std::optional<std::pair<int, int>> said(const std::string& suffix,
                                            const std::string& verb) const {
        const std::string text = errors();
        std::smatch match;
        std::optional<std::pair<int, int>> last;
        const std::regex line(suffix + ": " + verb + " (-?\\d+), (-?\\d+) on");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
            last = {{std::stoi((*it)[1]), std::stoi((*it)[2])}};
        }
        return last;
    }

    bool allOnScreen() const {
        const std::string text = errors();
        return text.find("reste-a-vivre: on screen") != std::string::npos &&
               text.find("budget: on screen") != std::string::npos &&
               text.find("a-venir: on screen") != std::string::npos;
    }

    // The program's own lines that are not --verbose's reports.
    std::vector<std::string> complaints() const {
        std::vector<std::string> lines;
        std::istringstream text(errors());
        for (std::string line; std::getline(text, line);) {
            if (line.starts_with("tirelo-widgets:")) {
                lines.push_back(line);
            }
        }
        return lines;
    }

  private:
    // The shell starts `tirelo-widgets desktop` from its PATH: there, a script that runs the
    // program under test with this test's folders and error stream.
    void startInTheShell() {
        const pid_t running = pid();
        ++runs_;
        const auto command = session_.shellCommandFolder() / "tirelo-widgets";
        std::filesystem::create_directories(command.parent_path());
        std::ofstream(command) << "#!/bin/sh\necho $$ > " << (folder_ / "pid").string()
                               << "\nXDG_CONFIG_HOME=" << (folder_ / "config").string()
                               << " exec " TIRELO_PROGRAM " \"$@\" --data-dir "
                               << (folder_ / "data").string() << " --verbose 2>>"
                               << errorFile().string() << "\n";
        std::filesystem::permissions(
            command, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
        if (running == 0) {
            const std::string enabled =
                session_.run(std::string("gnome-extensions enable ") + shellExtension);
            EXPECT_TRUE(enabled.empty()) << enabled;
        } else {
            ::kill(running, SIGKILL);
        }
        EXPECT_TRUE(
            waitUntil([&] { return pid() != 0 && pid() != running; }, std::chrono::seconds(10)))
            << "the shell did not start the widgets";
    }

    DesktopSession& session_;
    const TempFolder& folder_;
    bool startedByShell_;
    std::unique_ptr<Process> process_;
    int runs_ = 0;
};

std::shared_ptr<const Picture> rendered(const TempFolder& folder, const std::string& suffix,
                                        int scale = 1) {
    const auto out = folder / "render";
    outputOf(std::string(TIRELO_PROGRAM) + " render --scale " + std::to_string(scale) +
             " --data-dir " + (folder / "data").string() + " --out " + out.string());
    const auto bytes = readBytes(out / (suffix + ".png"));
    return Picture::decodePng(bytes);
}

// The widget's opaque pixels are on the screen at (x, y).
bool shownAt(const Picture& screen, int x, int y, const Picture& widget) {
    return differingPixels(screen, x, y, widget, 8) < widget.width() * widget.height() / 100;
}

void keepScreenshot(const Picture& screen, const std::string& name) {
    const char* folder = std::getenv("TIRELO_SCREENSHOTS");
    if (folder == nullptr) {
        return;
    }
    const auto png = encodePng(screen.pixels(), screen.width(), screen.height(), screen.stride(),
                               {3, PngFilter::adaptive});
    if (png) {
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << *png;
    }
}

// Why `row` cannot run here, if it cannot.
std::optional<std::string> cannotRun(const DesktopRow& row) {
#ifdef TIRELO_TESTS_SANITIZED
    return "the real desktops run in the plain build";
#endif
    if (!row.doesNotHoldYet.empty()) {
        return "does not hold yet: " + row.doesNotHoldYet;
    }
    for (const std::string& program : row.programs) {
        if (!installed(program)) {
            return program + " is not installed";
        }
    }
    if (!installed("Xvfb") || !installed("xdotool") || !installed("xprop")) {
        return "Xvfb, xdotool or xprop is not installed";
    }
    return std::nullopt;
}

class Desktops : public ::testing::TestWithParam<DesktopRow> {};

TEST_P(Desktops, WidgetsBehaveAsDesktopWidgets) {
    const DesktopRow& row = GetParam();
    if (const std::optional<std::string> reason = cannotRun(row)) {
        GTEST_SKIP() << *reason;
    }
    DesktopSession session;
    if (const std::optional<std::string> reason = row.start(session)) {
        GTEST_SKIP() << reason->substr(0, 2000);
    }
    const std::shared_ptr<const Picture> wallpaper = session.screenshot();
    ASSERT_TRUE(wallpaper);

    TempFolder folder;
    Widgets widgets(session, folder, row.startedByShell);
    widgets.start();
    ASSERT_TRUE(waitUntil([&] { return widgets.allOnScreen(); }, std::chrono::seconds(30)))
        << widgets.errors();
    const auto budget = rendered(folder, "budget");
    ASSERT_TRUE(budget);

    // 1. The documented place: the top-right corner of the work area, 24 points inside.
    const auto at = widgets.said("budget", "at");
    ASSERT_TRUE(at) << widgets.errors();
    Frame home{at->first, at->second, budget->width(), budget->height()};
    EXPECT_EQ(home.x + home.width, wallpaper->width() - 24) << widgets.errors();
    EXPECT_GE(home.y, 24);
    std::shared_ptr<const Picture> screen;
    EXPECT_TRUE(waitUntil([&] {
        screen = session.screenshot();
        return screen && shownAt(*screen, home.x, home.y, *budget);
    })) << "budget is not drawn at "
        << home.x << ", " << home.y;
    // Transparent corners: the frame's own corner pixel shows what lies just outside it.
    if (screen) {
        const std::uint32_t corner = screen->pixel(home.x, home.y);
        const std::uint32_t outside = screen->pixel(home.x - 2, home.y - 2);
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(static_cast<int>((corner >> shift) & 0xff),
                        static_cast<int>((outside >> shift) & 0xff), 24)
                << "the corner is not the wallpaper's: " << std::hex << corner << " next to "
                << outside;
        }
        keepScreenshot(*screen, "desktop-" + row.name + ".png");
    }
    const auto budgetShownAt = [&](const Frame& frame) {
        const auto now = session.screenshot();
        return now && shownAt(*now, frame.x, frame.y, *budget);
    };
    const auto budgetShown = [&] { return budgetShownAt(home); };
    const auto pixelIs = [&](int x, int y, std::uint32_t colour) {
        const auto now = session.screenshot();
        return now && now->pixel(x, y) == colour;
    };

    // 2. Below an application's window, which covers the lower half of "Budget du mois"; a
    // click on its visible part does not bring it over that window.
    Process cover(
        Launch{.argv = {TIRELO_TEST_WINDOW, "Cover", "normal", std::to_string(home.x - 200),
                        std::to_string(home.y + 100), "400", "300", "ff00ff"},
               .environment = session.client,
               .err = folder / "cover.err"});
    if (row.place) {
        EXPECT_TRUE(
            waitUntil([&] { return row.place(session, "Cover", home.x - 200, home.y + 100); }));
    }
    const int overlapX = home.x + 40;
    const int overlapY = home.y + 140;
    if (row.keepsBelow) {
        EXPECT_TRUE(waitUntil([&] { return pixelIs(overlapX, overlapY, coverColour); }))
            << "an application's window does not cover the widget "
            << readText(folder / "cover.err");
        session.x11("xdotool mousemove " + std::to_string(home.x + 140) + " " +
                    std::to_string(home.y + 30) + " click 1");
        EXPECT_FALSE(waitUntil([&] { return !pixelIs(overlapX, overlapY, coverColour); },
                               std::chrono::seconds(1)))
            << "a click brought the widget over the window";
    }
    cover.signal(SIGTERM);
    cover.exitWithin(std::chrono::seconds(5));
    EXPECT_TRUE(waitUntil(budgetShown));

    // A click on the empty wallpaper leaves them there.
    session.x11("xdotool mousemove 200 600 click 1");
    EXPECT_FALSE(waitUntil([&] { return !budgetShown(); }, std::chrono::seconds(1)))
        << "a click on the wallpaper hid the widgets";

    if (row.startedByShell) {
        // Out of the shell's lists: no running application of theirs (the dash, Alt+Tab, the
        // top bar and the overview follow the same windows), while a normal window is listed.
        Process window(Launch{
            .argv = {TIRELO_TEST_WINDOW, "Window", "normal", "100", "100", "300", "200", "ff00ff"},
            .environment = session.client,
            .err = folder / "window.err"});
        EXPECT_TRUE(waitUntil([&] { return pixelIs(250, 200, coverColour); }));
        // What the dash, the top bar and Alt+Tab list (running applications) and what Alt+Tab's
        // window switcher and the overview show (windows not skipping the task bar).
        const std::string listed = session.run(
            "gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell "
            "--method org.gnome.Shell.Eval '"
            "const {Meta, Shell} = imports.gi; `${Shell.AppSystem.get_default().get_running()"
            ".length} running: ${global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)"
            ".filter(w => !w.skip_taskbar).map(w => w.get_title())}`'");
        EXPECT_NE(listed.find("\"1 running: Window\""), std::string::npos)
            << "the shell lists them: " << listed;
        // On every workspace: the next one shows them, not the window.
        session.x11("xdotool key super+Page_Down");
        EXPECT_TRUE(waitUntil([&] { return !pixelIs(250, 200, coverColour); }))
            << "the workspace did not change";
        EXPECT_TRUE(waitUntil(budgetShown)) << "they are not on the next workspace";
        session.x11("xdotool key super+Page_Up");
        EXPECT_TRUE(waitUntil([&] { return pixelIs(250, 200, coverColour); }));
        window.signal(SIGTERM);
        window.exitWithin(std::chrono::seconds(5));
    }

    if (row.x11Windows && row.keepsBelow) {
        // Another desktop window mapped after them (the desktop program started late) stays
        // below them.
        Process desktop(Launch{.argv = {TIRELO_TEST_WINDOW, "Late desktop", "desktop", "0", "0",
                                        "1280", "800", "00c0c0"},
                               .environment = session.client,
                               .err = folder / "desktop.err"});
        EXPECT_TRUE(waitUntil([&] { return pixelIs(100, 500, desktopColour); }))
            << "the late desktop window did not show";
        EXPECT_TRUE(waitUntil(budgetShown)) << "a desktop window mapped after them hid them";
        desktop.signal(SIGTERM);
        desktop.exitWithin(std::chrono::seconds(5));
    }
    if (row.x11Windows) {
        // Out of the task lists, on every workspace.
        const std::string list = session.clientX11("xprop -root _NET_CLIENT_LIST");
        const std::regex id("0x[0-9a-f]+");
        for (std::sregex_iterator it(list.begin(), list.end(), id), end; it != end; ++it) {
            const std::string properties = session.clientX11(
                "xprop -id " + it->str() + " WM_CLASS _NET_WM_WINDOW_TYPE _NET_WM_STATE");
            if (properties.find("tirelo-widgets") == std::string::npos) {
                continue;
            }
            const bool desktopTyped =
                properties.find("_NET_WM_WINDOW_TYPE_DESKTOP") != std::string::npos;
            EXPECT_TRUE(desktopTyped ||
                        (properties.find("SKIP_TASKBAR") != std::string::npos &&
                         properties.find("SKIP_PAGER") != std::string::npos &&
                         properties.find("_NET_WM_STATE_STICKY") != std::string::npos))
                << properties;
        }
    }

    // 3. "Show desktop" hides the windows, not the widgets.
    if (row.showDesktop) {
        Process window(Launch{
            .argv = {TIRELO_TEST_WINDOW, "Window", "normal", "100", "100", "300", "200", "ff00ff"},
            .environment = session.client,
            .err = folder / "window.err"});
        EXPECT_TRUE(waitUntil([&] { return pixelIs(250, 200, coverColour); }));
        if (row.showDesktopKey.empty()) {
            session.clientX11("wmctrl -k on");
        } else {
            session.x11("xdotool key " + row.showDesktopKey);
        }
        EXPECT_TRUE(waitUntil([&] { return !pixelIs(250, 200, coverColour); }))
            << "show desktop did not act";
        EXPECT_TRUE(waitUntil(budgetShown)) << "show desktop hid the widgets";
        if (row.showDesktopKey.empty()) {
            session.clientX11("wmctrl -k off");
        } else {
            session.x11("xdotool key " + row.showDesktopKey);
        }
    }

    // 4. A drag in several moves lands where the pointer took it, and is kept.
    const int fromX = home.x + 100;
    const int fromY = home.y + 40;
    // Each step at a hand's pace: a nested compositor passes the pointer on in its own time.
    session.x11("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) +
                " sleep 0.2 mousedown 1");
    for (int step = 1; step <= 4; ++step) {
        session.x11("xdotool mousemove " + std::to_string(fromX - 100 * step) + " " +
                    std::to_string(fromY + 75 * step));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The pointer then leaves: a compositor that draws it into the screen would cover the widget.
    session.x11("xdotool sleep 0.2 mouseup 1 sleep 0.2 mousemove 200 600");
    const Frame moved{home.x - 400, home.y + 300, home.width, home.height};
    EXPECT_TRUE(waitUntil([&] { return widgets.said("budget", "moved to").has_value(); }))
        << widgets.errors();
    if (const auto to = widgets.said("budget", "moved to")) {
        EXPECT_NEAR(to->first, moved.x, 2);
        EXPECT_NEAR(to->second, moved.y, 2);
    }
    EXPECT_TRUE(waitUntil([&] { return budgetShownAt(moved); }))
        << "budget is not drawn where it was dropped";

    // The place survives a restart (where the shell starts the program, the extension's own
    // test restarts it).
    const std::vector<std::string> firstRunComplaints = widgets.complaints();
    if (!row.startedByShell) {
        EXPECT_TRUE(widgets.stop());
        widgets.start();
        EXPECT_TRUE(waitUntil([&] { return widgets.allOnScreen(); }, std::chrono::seconds(30)))
            << widgets.errors();
        EXPECT_TRUE(waitUntil([&] { return budgetShownAt(moved); }))
            << "budget is not back where it was dropped";
    }

    // The menu, with the keyboard: "Remove this widget" is the first item under the title.
    session.x11("xdotool mousemove " + std::to_string(moved.x + 100) + " " +
                std::to_string(moved.y + 40) + " sleep 0.2 click 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the menu comes up
    session.x11("xdotool key --delay 150 Down Return");
    EXPECT_TRUE(waitUntil([&] {
        return widgets.errors().find("budget: removed") != std::string::npos;
    })) << "the menu did not answer the keyboard";

    // 5. Nothing on the error stream but the one line of a fallback, in each run.
    for (const std::vector<std::string>& complaints : {firstRunComplaints, widgets.complaints()}) {
        for (const std::string& line : complaints) {
            EXPECT_NE(line.find("cannot keep windows below"), std::string::npos) << line;
        }
        EXPECT_LE(complaints.size(), 1u);
    }
    EXPECT_TRUE(widgets.stop());
}

// With the extension enabled, the shell shows the widgets, drawn at the monitor's scale where
// the program places them, and dragged where the pointer takes them: `desktop` started by hand
// or at login says so in one line and ends with status 0; the program the shell started, when
// it dies, is started again, with the widget where it was dropped.
TEST(ShellExtension, ShowsTheWidgetsAtTwiceTheScaleAloneAndStartsThemAgain) {
    const auto& rows = desktopRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const DesktopRow& r) {
        return r.name == "gnome-wayland-extension";
    });
    ASSERT_NE(row, rows.end());
    if (const std::optional<std::string> reason = cannotRun(*row)) {
        GTEST_SKIP() << *reason;
    }
    DesktopSession session;
    if (const std::optional<std::string> reason = startGnomeWithTheExtension(session, 2)) {
        GTEST_SKIP() << reason->substr(0, 2000);
    }
    TempFolder folder;
    Widgets widgets(session, folder, true);
    widgets.start();
    ASSERT_TRUE(waitUntil([&] { return widgets.allOnScreen(); }, std::chrono::seconds(30)))
        << widgets.errors();
    EXPECT_NE(widgets.errors().find("budget: on screen at 2x"), std::string::npos)
        << widgets.errors();
    // The monitor's 1280 pixels are 640 points; the picture at 2x, at twice the place in pixels.
    const auto at = widgets.said("budget", "at");
    const auto budget = rendered(folder, "budget", 2);
    ASSERT_TRUE(at && budget) << widgets.errors();
    EXPECT_EQ(at->first + budget->width() / 2, 640 - 24);
    EXPECT_TRUE(waitUntil([&] {
        const auto screen = session.screenshot();
        return screen && shownAt(*screen, 2 * at->first, 2 * at->second, *budget);
    })) << "budget is not drawn at 2x at "
        << 2 * at->first << ", " << 2 * at->second;

    Process& byHand = session.start(
        "by-hand", {TIRELO_PROGRAM, "desktop", "--data-dir", (folder / "data").string()},
        session.client);
    EXPECT_EQ(byHand.exitWithin(std::chrono::seconds(10)), 0);
    EXPECT_EQ(session.errors("by-hand"), "tirelo-widgets: the GNOME Shell extension shows the "
                                         "widgets on this desktop; nothing to do\n");

    // Dragged to the free left part of the monitor: 800 pixels are 400 points.
    const int fromX = 2 * at->first + 100;
    const int fromY = 2 * at->second + 60;
    session.x11("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) +
                " sleep 0.2 mousedown 1");
    for (int step = 1; step <= 4; ++step) {
        session.x11("xdotool mousemove " + std::to_string(fromX - 200 * step) + " " +
                    std::to_string(fromY));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The pointer then leaves: a compositor that draws it into the screen would cover the widget.
    session.x11("xdotool sleep 0.2 mouseup 1 sleep 0.2 mousemove 200 600");
    EXPECT_TRUE(waitUntil([&] { return widgets.said("budget", "moved to").has_value(); }))
        << widgets.errors();
    const auto moved = widgets.said("budget", "moved to");
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->first, at->first - 400, 2);
    EXPECT_NEAR(moved->second, at->second, 2);

    widgets.start(); // kills the one running
    EXPECT_TRUE(waitUntil([&] { return widgets.allOnScreen(); }, std::chrono::seconds(30)))
        << "the shell did not start them again: " << widgets.errors();
    EXPECT_EQ(widgets.said("budget", "at"), moved) << widgets.errors();
    EXPECT_TRUE(waitUntil([&] {
        const auto screen = session.screenshot();
        return screen && shownAt(*screen, 2 * moved->first, 2 * moved->second, *budget);
    })) << "budget is not back where it was dropped";
    EXPECT_TRUE(widgets.complaints().empty()) << widgets.errors();
    EXPECT_TRUE(widgets.stop());
}

INSTANTIATE_TEST_SUITE_P(, Desktops, ::testing::ValuesIn(desktopRows()),
                         [](const ::testing::TestParamInfo<DesktopRow>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace tirelo::testing
