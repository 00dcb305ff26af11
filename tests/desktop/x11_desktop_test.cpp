// The desktop host under Xvfb and openbox at GDK_SCALE=2, as a user sees it.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "desktop/x11_desktop.h"

namespace tirelo::testing {
namespace {

TEST_F(X11Desktop, ShowsEachWidgetInABelowDesktopWindowWithRendersPixels) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(program); })) << program.errors();
    // Asked for before the display was opened (GDK_SCALE gives the scale) and not again once
    // the windows were made at that scale: one drawing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(program.drawings(), 1) << program.errors();

    struct Expected {
        const char* title;
        const char* suffix;
        int width, height;
    };
    const Expected expected[] = {{"Reste à vivre", "reste-a-vivre", 340, 340},
                                 {"Budget du mois", "budget", 340, 340},
                                 {"À venir", "a-venir", 728, 340}};
    const auto shown = windows();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.title);
        ASSERT_TRUE(shown.contains(e.title));
        const X11Window& window = shown.at(e.title);
        EXPECT_EQ(window.width, e.width);
        EXPECT_EQ(window.height, e.height);
        const std::string properties = x11("xprop -id " + window.id +
                                           " WM_CLASS _NET_WM_WINDOW_TYPE _NET_WM_STATE "
                                           "_NET_WM_DESKTOP WM_HINTS");
        EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE_DESKTOP"), std::string::npos) << properties;
        for (const char* state :
             {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
            EXPECT_NE(properties.find(state), std::string::npos) << properties;
        }
        EXPECT_NE(properties.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295"), std::string::npos)
            << "on every desktop: " << properties;
        EXPECT_NE(properties.find("Client accepts input or input focus: False"), std::string::npos)
            << properties;

        const auto pixels = windowPixels(window.id);
        const auto rendered = program.rendered(e.suffix, 2);
        ASSERT_TRUE(pixels);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(differingPixels(*pixels, 0, 0, *rendered), 0);
    }

    // Placed without overlap, the small ones side by side above the medium one, in the
    // top-right corner 24 points (48 pixels) from the edges.
    const X11Window& left = shown.at("Reste à vivre");
    const X11Window& right = shown.at("Budget du mois");
    const X11Window& below = shown.at("À venir");
    EXPECT_EQ(right.x + right.width, 1280 - 48);
    EXPECT_EQ(left.y, 48);
    EXPECT_EQ(right.x - (left.x + left.width), 48);
    EXPECT_EQ(below.x, left.x);
    EXPECT_EQ(below.y - (left.y + left.height), 48);

    // A second one on the same display says so and leaves.
    DesktopProgram second(folder);
    second.start(environment());
    EXPECT_EQ(second.process().exitWithin(std::chrono::seconds(10)), 2);
    EXPECT_NE(second.errors().find("already on display"), std::string::npos) << second.errors();

    // A new snapshot renamed over the old one reaches the screen.
    const auto before = program.rendered("reste-a-vivre", 2);
    const std::string json = readText(folder / "data/widget.json");
    program.writeSnapshot(std::regex_replace(json, std::regex(R"("available": "[^"]*")"),
                                             R"("available": "4 321 €")"));
    const auto changed = program.rendered("reste-a-vivre", 2);
    ASSERT_TRUE(changed);
    ASSERT_GT(differingPixels(*before, 0, 0, *changed), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto pixels = windowPixels(windows()["Reste à vivre"].id);
            return pixels && differingPixels(*pixels, 0, 0, *changed) == 0;
        },
        std::chrono::seconds(5)));
    // Drawn once more, all three.
    EXPECT_TRUE(waitUntil([&] { return program.picturesOnScreen(2) == 6; }));

    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
    EXPECT_TRUE(waitUntil([&] { return windows().empty(); }));
}

// A stop during a drawing that hangs, sent to every process of the program at once (as a service
// manager signals a process group, the drawing processes first here): the windows go and the
// program ends with status 0 within a second, its drawing processes with it.
TEST_F(X11Desktop, StopsWithinASecondDuringAHungDrawingWhenEveryProcessIsSignalled) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(program); })) << program.errors();
    pid_t drawing = -1;
    pid_t waiting = -1;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<pid_t> services = childrenOf(program.process().pid());
        drawing = services.size() == 1 ? services.front() : -1;
        const std::vector<pid_t> children =
            drawing > 0 ? childrenOf(drawing) : std::vector<pid_t>{};
        waiting = children.size() == 1 ? children.front() : -1;
        return waiting > 0;
    }));
    testing::signalProcess(waiting, SIGSTOP);
    program.writeSnapshot(readText(folder / "data/widget.json") + " ");
    // The drawing process has handed the change to its child and waits for its answer.
    ASSERT_TRUE(waitUntil([&] { return pollingWithDeadline(drawing); })) << program.errors();
    for (const pid_t pid : {waiting, drawing, program.process().pid()}) {
        testing::signalProcess(pid, SIGTERM);
    }
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0) << program.errors();
    EXPECT_EQ(program.errors().find("CRITICAL"), std::string::npos) << program.errors();
    EXPECT_EQ(program.errors().find("gone"), std::string::npos) << program.errors();
    EXPECT_TRUE(waitUntil([&] { return ::kill(drawing, 0) != 0 && ::kill(waiting, 0) != 0; }));
}

TEST_F(X11Desktop, DraggedWidgetIsRememberedAndPutBackAtTheNextStart) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(program); })) << program.errors();
    const X11Window before = windows()["Budget du mois"];
    // To the free left side of the screen, where no other widget or margin is near.
    drag(before.x + 100, before.y + 100, -800, 200);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(program.positionsFile()); }))
        << program.errors();
    const X11Window moved = windows()["Budget du mois"];
    EXPECT_EQ(moved.x, before.x - 800);
    EXPECT_EQ(moved.y, before.y + 200);
    EXPECT_NE(readText(program.positionsFile()).find("[budget]"), std::string::npos);

    program.process().signal(SIGTERM);
    ASSERT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(program); })) << program.errors();
    const X11Window restored = windows()["Budget du mois"];
    EXPECT_EQ(restored.x, moved.x);
    EXPECT_EQ(restored.y, moved.y);
    program.process().signal(SIGINT);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
}

TEST_F(X11Desktop, NormalWindowsClickThroughAndABadPositionsFile) {
    TempFolder folder;
    DesktopProgram program(folder);
    folder.write("config/tirelo-widgets/positions.ini", "[budget]\nx=twelve\n");
    program.start(environment(), {"--normal-window", "--click-through", "--widget", "budget"});
    ASSERT_TRUE(waitUntil([&] {
        return program.picturesOnScreen(2) == 1 && windows().size() == 1;
    })) << program.errors();
    const X11Window window = windows()["Budget du mois"];
    EXPECT_EQ(window.x, 1280 - 48 - 340);
    const std::string properties = x11("xprop -id " + window.id + " _NET_WM_WINDOW_TYPE");
    EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << properties;
    EXPECT_NE(program.errors().find("in " + program.positionsFile().string() +
                                    ", [budget] x: missing or not a number"),
              std::string::npos)
        << program.errors();
    // Clicks pass through: a drag moves nothing and remembers nothing.
    drag(window.x + 100, window.y + 100, -200, 100);
    // Once a picture drawn after the drag is on screen, the drag's events would have been
    // handled, had they reached the window.
    program.writeSnapshot(readText(folder / "data/widget.json") + " ");
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(2) == 2; })) << program.errors();
    EXPECT_EQ(windows()["Budget du mois"].x, window.x);
    EXPECT_EQ(readText(program.positionsFile()), "[budget]\nx=twelve\n");
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
}

TEST_F(X11Desktop, WithoutACompositorTheShapeFollowsDevicePixels) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment(), {"--widget", "budget"});
    ASSERT_TRUE(waitUntil([&] {
        return program.picturesOnScreen(2) == 1 && windows().size() == 1;
    })) << program.errors();
    const X11Window window = windows()["Budget du mois"];
    const auto pixels = windowPixels(window.id);
    ASSERT_TRUE(pixels);
    std::map<int, std::pair<int, int>> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = shapeRows(window.id);
        return rows.contains(0) && rows.at(0).first > 0; // the corner cut
    })) << "shaped";
    // Each row of the shape starts at the row's first pixel that is at least half opaque: at
    // 2×, the rows of one point differ in the rounded corners.
    int differingPairs = 0;
    for (int y = 0; y < 340; ++y) {
        int first = -1;
        for (int x = 0; x < 340 && first < 0; ++x) {
            first = (pixels->pixel(x, y) >> 24) >= 128 ? x : -1;
        }
        SCOPED_TRACE(y);
        ASSERT_EQ(rows.contains(y), first >= 0);
        if (first >= 0) {
            EXPECT_EQ(rows.at(y).first, first);
        }
        if (y % 2 == 1 && rows.contains(y) && rows.contains(y - 1) &&
            rows.at(y).first != rows.at(y - 1).first) {
            ++differingPairs;
        }
    }
    EXPECT_GT(differingPairs, 0);
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
}

TEST_F(X11Desktop, NoGlLibraryInTheWindowProcessAlthoughTheServerHasGlx) {
    ASSERT_NE(x11("xdpyinfo -queryExtensions").find("GLX"), std::string::npos);
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(program); })) << program.errors();
    const std::string maps = readText("/proc/" + std::to_string(program.process().pid()) + "/maps");
    ASSERT_NE(maps.find("libgtk-3"), std::string::npos) << "the window process";
    for (const char* library : {"libGL", "libEGL", "libLLVM", "_dri.so", "libgbm"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
}

TEST_F(X11Desktop, AStopSignalAtTheFirstInstantEndsWithStatus0) {
    TempFolder folder;
    DesktopProgram program(folder);
    for (const int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop);
        program.start(environment());
        // As soon as the process is the desktop host's executable: before it has read its
        // options, locked the display or started the drawing.
        const std::string exe = "/proc/" + std::to_string(program.process().pid()) + "/exe";
        ASSERT_TRUE(waitUntil(
            [&] {
                std::error_code error;
                return std::filesystem::read_symlink(exe, error).filename() ==
                       "tirelo-widgets-desktop";
            },
            std::chrono::seconds(10)));
        program.process().signal(stop);
        EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(20)), 0) << program.errors();
        EXPECT_EQ(program.errors().find("tirelo-widgets:"), std::string::npos) << program.errors();
    }
}

TEST_F(X11Desktop, AtScale4TheWindowsAppear) {
    TempFolder folder;
    DesktopProgram program(folder);
    Environment atScale4 = environment();
    atScale4["GDK_SCALE"] = "4";
    program.start(atScale4);
    // Drawn at 4×, not enlarged from a lower scale.
    ASSERT_TRUE(waitUntil([&] {
        return program.picturesOnScreen(4) >= 3 && windows().size() == 3;
    })) << program.errors();
    const auto shown = windows();
    EXPECT_EQ(shown.at("Budget du mois").width, 680);
    EXPECT_EQ(shown.at("À venir").width, 1456);
    // 1280 × 800 pixels are 320 × 200 points at 4×: the small widgets lie inside, the medium
    // one (364 points wide) starts at the left edge.
    for (const auto& [title, window] : shown) {
        SCOPED_TRACE(title);
        EXPECT_GE(window.y, 0);
        EXPECT_LE(window.y + window.height, 800);
        if (window.width <= 1280) {
            EXPECT_GE(window.x, 0);
            EXPECT_LE(window.x + window.width, 1280);
        } else {
            EXPECT_EQ(window.x, 0);
        }
    }
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
}

TEST(X11DesktopServer, AKilledServerIsOneLineAndStatus2) {
    if (!X11Server::available()) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    X11Server server;
    TempFolder folder;
    DesktopProgram program(folder);
    program.start({{"DISPLAY", server.display()}, {"GDK_BACKEND", "x11"}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(1) >= 3; })) << program.errors();
    server.kill();
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(10)), 2);
    const std::string errors = program.errors();
    EXPECT_NE(errors.find("tirelo-widgets: the display " + server.display() + " went away\n"),
              std::string::npos)
        << errors;
    for (const char* foreign : {"Gdk", "GLib", "CRITICAL", "WARNING"}) {
        EXPECT_EQ(errors.find(foreign), std::string::npos) << foreign << " in:\n" << errors;
    }
}

TEST(DesktopCommand, ADisplayThatCannotBeOpenedIsOneLineAndStatus2) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start({{"DISPLAY", ":7391"}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", "x11"}});
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(10)), 2);
    const std::string errors = program.errors();
    EXPECT_NE(errors.find("tirelo-widgets: cannot open the display :7391\n"), std::string::npos)
        << errors;
}

} // namespace
} // namespace tirelo::testing
