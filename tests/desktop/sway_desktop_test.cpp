// The desktop host under headless sway: layer-shell surfaces on the BOTTOM layer, redrawn when
// the output's scale changes.

#include <gtest/gtest.h>

#include "desktop/desktop_program.h"

namespace tirelo::testing {
namespace {

TEST(SwayDesktop, WidgetsOnTheBottomLayerRedrawnAtTheNewScale) {
    if (!SwayServer::available()) {
        GTEST_SKIP() << "sway or grim is not installed";
    }
    // Declared first so that it is destroyed last, after the program and the compositor that keep
    // files in it.
    TempFolder folder;
    const SwayServer sway(folder.path() / "sway");
    DesktopProgram program(folder);
    program.start({{"WAYLAND_DISPLAY", sway.socket()},
                   {"XDG_RUNTIME_DIR", sway.runtimeFolder().string()},
                   {"GDK_BACKEND", "wayland"},
                   {"DISPLAY", ""},
                   // The protocol log shows the layer each surface asked for.
                   {"WAYLAND_DEBUG", "1"}});
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(1) >= 3; })) << program.errors();
    // zwlr_layer_shell_v1.get_layer_surface(surface, output, layer, namespace): layer 1 is BOTTOM.
    const std::string log = program.errors();
    std::size_t bottom = 0;
    // Counts the ends of the logged requests, where the layer number and the namespace stand
    // together. Searching on from at + 1 moves past the match just counted.
    for (std::size_t at = log.find(", 1, \"tirelo-widgets\")"); at != std::string::npos;
         at = log.find(", 1, \"tirelo-widgets\")", at + 1)) {
        ++bottom;
    }
    EXPECT_EQ(bottom, 3u);

    struct Expected {
        const char* suffix;
        int x, y; // points from the output's top-left corner
    };
    // At scale 1 the output is 1280 × 800 points; at scale 2, 640 × 400.
    const Expected atScale1[] = {
        {"reste-a-vivre", 892, 24}, {"budget", 1086, 24}, {"a-venir", 892, 218}};
    // The columns follow the narrower output: 640 - 24 - 364 = 252. The lower row stays at 218 and
    // ends at 388, within the 400 points of height.
    const Expected atScale2[] = {
        {"reste-a-vivre", 252, 24}, {"budget", 446, 24}, {"a-venir", 252, 218}};
    // Returns false instead of asserting, because waitUntil calls it repeatedly while the
    // compositor may still be showing an older frame.
    auto showsWidgets = [&](const auto& expected, int scale) {
        const auto shot = sway.screenshot(folder / ("shot" + std::to_string(scale) + ".png"));
        if (!shot) {
            return false;
        }
        for (const Expected& e : expected) {
            const auto rendered = program.rendered(e.suffix, scale);
            // Places are in points and screenshots in pixels, so corners are multiplied by the
            // scale: budget at (446, 24) is looked for at (892, 48) at scale 2. A single differing
            // pixel is enough to try again.
            if (!rendered || differingPixels(*shot, e.x * scale, e.y * scale, *rendered) != 0) {
                return false;
            }
        }
        // This pixel lies outside the widgets at both scales, so it must show the compositor's own
        // background.
        return shot->pixel(10, 10) == SwayServer::background;
    };
    EXPECT_TRUE(waitUntil([&] { return showsWidgets(atScale1, 1); }, std::chrono::seconds(5)));

    ASSERT_TRUE(sway.message("output HEADLESS-1 scale 2"));
    // Waits for pictures drawn at scale 2. The old ones stretched by the compositor would not
    // match the rendered pictures pixel for pixel.
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(2) >= 3; })) << program.errors();
    EXPECT_TRUE(waitUntil([&] { return showsWidgets(atScale2, 2); }, std::chrono::seconds(5)));
    // The README's picture: the right 800 × 800 pixels.
    if (const auto shot = sway.screenshot(folder / "readme.png")) {
        // The crop starts at pixel 1280 - 800 = 480, left of the leftmost widget at 252 × 2 = 504.
        writeReadmePicture(*shot, shot->width() - 800, 0, 800, 800, "desktop-sway.png");
    }

    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
}

// The environment that points the program at `sway`.
Environment onSway(const SwayServer& sway) {
    return {{"WAYLAND_DISPLAY", sway.socket()},
            {"XDG_RUNTIME_DIR", sway.runtimeFolder().string()},
            {"GDK_BACKEND", "wayland"},
            {"DISPLAY", ""}};
}

// Where the program said each widget goes: id → (x, y) in points from its monitor's corner,
// and the monitor, from the last such lines on its error stream.
struct Said {
    int x = 0, y = 0;
    std::string monitor;
};
std::map<std::string, Said> placesSaid(const DesktopProgram& program) {
    // The monitor name runs to the end of the line, since it may hold spaces and "#2". Requiring
    // the newline skips a last line that is still being written.
    static const std::regex line(R"re(([a-z-]+): at (-?\d+), (-?\d+) on ([^\n]+)\n)re");
    std::map<std::string, Said> said;
    // Kept in a variable because the regex iterators point into this string; a temporary would be
    // gone before the loop body ran.
    const std::string errors = program.errors();
    for (std::sregex_iterator it(errors.begin(), errors.end(), line), end; it != end; ++it) {
        said[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3]), (*it)[4]};
    }
    return said;
}

TEST(SwayDesktop, TwoOutputsEachFocusedInTurnWidgetsStayOnTheirMonitors) {
    if (!SwayServer::available()) {
        GTEST_SKIP() << "sway or grim is not installed";
    }
    TempFolder folder;
    // The primary (first) output, and a narrower one on its right.
    const SwayServer sway(folder.path() / "sway", {{1280, 800, 0, 1}, {800, 600, 1280, 1}});
    DesktopProgram program(folder);
    // Both outputs are "headless headless" to GTK: the second is told apart by its order.
    folder.write("config/tirelo-widgets/positions.ini",
                 "[budget]\nmonitor=headless headless #2\nx=100\ny=50\n");
    const auto rendered = program.rendered("budget", 1);
    ASSERT_TRUE(rendered);
    const auto smallRendered = program.rendered("reste-a-vivre", 1);
    // A layer surface that names no output is placed by the compositor, which may go by focus.
    // Starting the program under each focus shows that the places do not depend on it.
    for (const char* focused : {"HEADLESS-2", "HEADLESS-1"}) {
        SCOPED_TRACE(focused);
        ASSERT_TRUE(sway.message(std::string("focus output ") + focused));
        program.start(onSway(sway));
        ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(1) >= 3; }))
            << program.errors();
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto first = sway.screenshot(folder / "first.png", "HEADLESS-1");
                const auto second = sway.screenshot(folder / "second.png", "HEADLESS-2");
                // Each output is captured alone, so budget is found at its remembered (100, 50)
                // counted from the second output's corner, not at x 1380 of the whole layout.
                return first && second && differingPixels(*first, 892, 24, *smallRendered) == 0 &&
                       differingPixels(*second, 100, 50, *rendered) == 0;
            },
            std::chrono::seconds(5)))
            << program.errors();
        program.process().signal(SIGTERM);
        // The first run must have ended before the loop starts the program again on the same
        // folder and compositor.
        ASSERT_EQ(program.process().exitWithin(std::chrono::seconds(2)), 0);
    }
}

TEST(SwayDesktop, AWidgetWhoseMonitorIsGoneWaitsOnThePrimaryAndComesBackWithIt) {
    if (!SwayServer::available()) {
        GTEST_SKIP() << "sway or grim is not installed";
    }
    TempFolder folder;
    // The second output is plugged in later.
    const SwayServer sway(folder.path() / "sway", {{1280, 800, 0, 1}, {800, 600, 1280, 1}}, 1);
    DesktopProgram program(folder);
    folder.write("config/tirelo-widgets/positions.ini",
                 "[budget]\nmonitor=headless headless #2\nx=100\ny=50\n");
    program.start(onSway(sway));
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(1) >= 3; })) << program.errors();
    const auto said = placesSaid(program);
    // While its monitor is away, budget takes its default place on the primary, 892 + 170 + 24 =
    // 1086, and not its remembered x of 100.
    EXPECT_EQ(said.at("budget").x, 1086);
    EXPECT_EQ(said.at("budget").monitor, "headless headless");

    ASSERT_TRUE(sway.addOutput());
    EXPECT_TRUE(waitUntil([&] {
        const auto now = placesSaid(program);
        // placesSaid keeps the last line for an id, so this turns true once the program announces
        // the move. The screenshot below then checks that the move reached the screen.
        return now.at("budget").x == 100 && now.at("budget").monitor == "headless headless #2";
    })) << program.errors();
    const auto rendered = program.rendered("budget", 1);
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto second = sway.screenshot(folder / "second.png", "HEADLESS-2");
            return second && differingPixels(*second, 100, 50, *rendered) == 0;
        },
        std::chrono::seconds(5)));
    // The file still says where it belongs.
    EXPECT_NE(readText(program.positionsFile()).find("monitor=headless headless #2"),
              std::string::npos);
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(2)), 0);
}

TEST(SwayDesktop, OnASmallOutputEveryWidgetLiesInsideIt) {
    if (!SwayServer::available()) {
        GTEST_SKIP() << "sway or grim is not installed";
    }
    TempFolder folder;
    // 1280 × 800 pixels at scale 3: 426 × 266 points, where the three cannot sit apart.
    const SwayServer sway(folder.path() / "sway", {{1280, 800, 0, 3}});
    DesktopProgram program(folder);
    // Remembered far beyond the output's bottom-right corner.
    folder.write("config/tirelo-widgets/positions.ini",
                 "# mine\n[a-venir]\nmonitor=headless headless\nx=1000\ny=700\n");
    program.start(onSway(sway));
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(3) >= 3; })) << program.errors();
    // Sizes in points, compared with the output in points. To lie inside, a-venir can start no
    // further than 426 - 364 = 62 across and 266 - 170 = 96 down, far from its remembered (1000,
    // 700).
    const std::map<std::string, std::pair<int, int>> sizes{
        {"reste-a-vivre", {170, 170}}, {"budget", {170, 170}}, {"a-venir", {364, 170}}};
    const auto said = placesSaid(program);
    ASSERT_EQ(said.size(), 3u) << program.errors();
    for (const auto& [id, place] : said) {
        SCOPED_TRACE(id);
        EXPECT_GE(place.x, 0);
        EXPECT_GE(place.y, 0);
        EXPECT_LE(place.x + sizes.at(id).first, 426);
        EXPECT_LE(place.y + sizes.at(id).second, 266);
    }
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(2)), 0);
}

TEST(SwayDesktop, AKilledCompositorIsOneLineAndStatus2) {
    if (!SwayServer::available()) {
        GTEST_SKIP() << "sway or grim is not installed";
    }
    TempFolder folder;
    SwayServer sway(folder.path() / "sway");
    DesktopProgram program(folder);
    // Read before the compositor is killed, as the expected message names this socket.
    const std::string socket = sway.socket();
    program.start(onSway(sway));
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(1) >= 3; })) << program.errors();
    sway.kill();
    // Status 2 tells a lost display from the status 0 of a normal SIGTERM exit.
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(10)), 2);
    const std::string errors = program.errors();
    EXPECT_NE(errors.find("tirelo-widgets: the display " + socket + " went away\n"),
              std::string::npos)
        << errors;
    // The toolkit logs its own messages when the connection breaks; none of them may reach the
    // error stream next to the program's line.
    for (const char* foreign : {"Gdk", "GLib", "CRITICAL", "WARNING"}) {
        EXPECT_EQ(errors.find(foreign), std::string::npos) << foreign << " in:\n" << errors;
    }
}

} // namespace
} // namespace tirelo::testing
