// The widgets managed from their menu under Xvfb and openbox at GDK_SCALE=2, driven with
// xdotool as a user would: remove, add, put back, quit, and a drop that lines up.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "desktop/desktop_program.h"

namespace tirelo::testing {
namespace {

struct Frame {
    int x = 0, y = 0, width = 0, height = 0; // device pixels on the root window
};

class WidgetMenu : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (X11Server::available() && installed("xdotool")) {
            server_ = new X11Server();
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_ == nullptr) {
            GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
        }
    }

    Environment environment() const {
        return {{"DISPLAY", server_->display()},
                {"GDK_SCALE", "2"},
                {"GDK_BACKEND", "x11"},
                {"WAYLAND_DISPLAY", ""}};
    }
    std::string x11(const std::string& command) const {
        return outputOf("DISPLAY=" + server_->display() + " " + command + " 2>/dev/null");
    }

    // The program's widget windows, by title (not the menus, which are titled after the
    // program and stay, unmapped, once closed).
    std::map<std::string, Frame> windows() const {
        static const std::regex line(
            R"re(0x[0-9a-f]+ "([^"]*)": \("tirelo-widgets" "tirelo-widgets"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
        std::map<std::string, Frame> found;
        const std::string tree = x11("xwininfo -root -tree");
        for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
            const std::smatch& m = *it;
            if (m[1] == "tirelo-widgets") {
                continue;
            }
            found[m[1]] = {std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[2]), std::stoi(m[3])};
        }
        return found;
    }

    bool shownAre(const DesktopProgram& program, const std::set<std::string>& titles) const {
        std::set<std::string> shown;
        for (const auto& [title, frame] : windows()) {
            shown.insert(title);
        }
        return shown == titles && program.picturesOnScreen(2) >= static_cast<int>(titles.size());
    }

    // How many of the program's windows are mapped (the widgets and any open menu).
    int mappedWindows() const {
        const std::string list = x11("xdotool search --onlyvisible --classname tirelo-widgets");
        return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
    }

    // Opens the menu of the widget titled `title` with a secondary click, then presses `keys`
    // once the menu is on screen.
    void menu(const std::string& title, const std::string& keys) const {
        const Frame frame = windows().at(title);
        const int before = mappedWindows();
        x11("xdotool mousemove " + std::to_string(frame.x + 60) + " " +
            std::to_string(frame.y + 60) + " click 3");
        ASSERT_TRUE(eventually([&] { return mappedWindows() > before; })) << "no menu";
        x11("xdotool key --delay 100 " + keys);
    }

    // Drags with the primary button from inside the widget by (dx, dy) device pixels.
    void drag(const std::string& title, int dx, int dy) const {
        const Frame frame = windows().at(title);
        const int x = frame.x + 100;
        const int y = frame.y + 100;
        auto at = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
        x11("xdotool mousemove " + at(x, y) + " mousedown 1 mousemove " +
            at(x + dx / 3, y + dy / 3) + " sleep 0.1 mousemove " + at(x + dx, y + dy) +
            " sleep 0.1 mouseup 1");
    }

    static inline X11Server* server_ = nullptr;
};

const std::set<std::string> all{"Reste à vivre", "Budget du mois", "À venir"};

TEST_F(WidgetMenu, RemovesAddsPutsBackAndKeepsTheShownSet) {
    TempFolder folder;
    DesktopProgram program(folder);
    const auto shownFile = folder / "config/tirelo-widgets/widgets.ini";
    program.start(environment());
    ASSERT_TRUE(eventually([&] { return shownAre(program, all); })) << program.errors();
    const Frame budgetHome = windows().at("Budget du mois");

    // The first item under the title is "Remove this widget".
    menu("Budget du mois", "Down Return");
    ASSERT_TRUE(eventually([&] {
        return shownAre(program, {"Reste à vivre", "À venir"});
    })) << program.errors();
    EXPECT_NE(readText(shownFile).find("shown=reste-a-vivre;a-venir;"), std::string::npos)
        << readText(shownFile);

    // Kept after a restart.
    program.process().signal(SIGTERM);
    ASSERT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
    program.start(environment());
    ASSERT_TRUE(eventually([&] {
        return shownAre(program, {"Reste à vivre", "À venir"});
    })) << program.errors();

    // "Add a widget" lists the one missing; it comes back at its default place.
    menu("Reste à vivre", "Down Down Right Return");
    ASSERT_TRUE(eventually([&] { return shownAre(program, all); })) << program.errors();
    EXPECT_EQ(windows().at("Budget du mois").x, budgetHome.x);
    EXPECT_EQ(windows().at("Budget du mois").y, budgetHome.y);
    EXPECT_NE(readText(shownFile).find("shown=reste-a-vivre;budget;a-venir;"), std::string::npos)
        << readText(shownFile);

    // Moved away, then "Put the widgets back in their places" (second from the end).
    drag("Budget du mois", -800, 200);
    ASSERT_TRUE(eventually([&] { return windows().at("Budget du mois").x == budgetHome.x - 800; }));
    menu("À venir", "Up Up Return");
    EXPECT_TRUE(eventually([&] {
        const Frame frame = windows().at("Budget du mois");
        return frame.x == budgetHome.x && frame.y == budgetHome.y;
    }));

    // "Quit" is the last item.
    menu("À venir", "Up Return");
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
}

TEST_F(WidgetMenu, WidgetsChosenOnTheCommandLineAreForThisRunOnly) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment(), {"--widget", "budget", "--widget", "a-venir"});
    ASSERT_TRUE(eventually([&] {
        return shownAre(program, {"Budget du mois", "À venir"});
    })) << program.errors();
    menu("Budget du mois", "Down Return");
    ASSERT_TRUE(eventually([&] { return shownAre(program, {"À venir"}); })) << program.errors();
    EXPECT_FALSE(std::filesystem::exists(folder / "config/tirelo-widgets/widgets.ini"));
    program.process().signal(SIGTERM);
    ASSERT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
}

TEST_F(WidgetMenu, ADropNearAnotherWidgetLinesUpWithIt) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment());
    ASSERT_TRUE(eventually([&] { return shownAre(program, all); })) << program.errors();
    // The screen is 640 × 400 points; "À venir" starts 218 points down. Budget is dropped
    // 4 points above that line, 40 points from the left, where no other line is near.
    const Frame budget = windows().at("Budget du mois");
    const Frame upcoming = windows().at("À venir");
    drag("Budget du mois", 80 - budget.x, upcoming.y - 8 - budget.y);
    ASSERT_TRUE(eventually([&] { return windows().at("Budget du mois").x == 80; }))
        << program.errors();
    EXPECT_EQ(windows().at("Budget du mois").y, upcoming.y);
    EXPECT_NE(readText(program.positionsFile()).find("[budget]\nx=40\ny=218\n"), std::string::npos)
        << readText(program.positionsFile());
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
}

} // namespace
} // namespace tirelo::testing
