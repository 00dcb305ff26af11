// The widgets managed from the desktop under Xvfb and openbox, driven with xdotool as a user
// would: the menu (remove, add, put back, quit), a drop that lines up, "Edit widgets", and what
// a screen reader reads of them through a private accessibility bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "desktop/x11_desktop.h"

namespace tirelo::testing {
namespace {

class ManagedDesktop : public X11Desktop {
  protected:
    // The widget windows are those titled `titles` (the gallery aside), all drawn.
    bool shownAre(const DesktopProgram& program, const std::set<std::string>& titles,
                  int scale = 2) const {
        std::set<std::string> shown;
        for (const auto& [title, frame] : windows()) {
            if (title != galleryTitle && title != "Edit widgets") {
                shown.insert(title);
            }
        }
        return shown == titles &&
               program.picturesOnScreen(scale) >= static_cast<int>(titles.size());
    }

    // How many of the program's windows are mapped (the widgets and any open menu).
    int mappedWindows() const {
        const std::string list = x11("xdotool search --onlyvisible --classname tirelo-widgets");
        return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
    }

    // Opens the menu of the widget titled `title` with a secondary click, then presses `keys`
    // once the menu is on screen.
    void menu(const std::string& title, const std::string& keys) const {
        const X11Window frame = windows().at(title);
        const int before = mappedWindows();
        x11("xdotool mousemove " + std::to_string(frame.x + 60) + " " +
            std::to_string(frame.y + 60) + " click 3");
        ASSERT_TRUE(waitUntil([&] { return mappedWindows() > before; })) << "no menu";
        x11("xdotool key --delay 100 " + keys);
    }

    // Drags with the primary button from inside the widget by (dx, dy) device pixels.
    void drag(const std::string& title, int dx, int dy) const {
        const X11Window window = windows().at(title);
        X11Desktop::drag(window.x + 100, window.y + 100, dx, dy);
    }

    static constexpr const char* galleryTitle = "Modifier les widgets";
};

const std::set<std::string> all{"Reste à vivre", "Budget du mois", "À venir"};

TEST_F(ManagedDesktop, RemovesAddsPutsBackAndKeepsTheShownSet) {
    TempFolder folder;
    DesktopProgram program(folder);
    const auto shownFile = folder / "config/tirelo-widgets/widgets.ini";
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all); })) << program.errors();
    const X11Window budgetHome = windows().at("Budget du mois");

    // The first item under the title is "Remove this widget".
    menu("Budget du mois", "Down Return");
    ASSERT_TRUE(waitUntil([&] {
        return shownAre(program, {"Reste à vivre", "À venir"});
    })) << program.errors();
    EXPECT_NE(readText(shownFile).find("shown=reste-a-vivre;a-venir;"), std::string::npos)
        << readText(shownFile);

    // Kept after a restart.
    program.process().signal(SIGTERM);
    ASSERT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] {
        return shownAre(program, {"Reste à vivre", "À venir"});
    })) << program.errors();

    // "Add a widget" lists the one missing; it comes back at its default place.
    menu("Reste à vivre", "Down Down Right Return");
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all); })) << program.errors();
    EXPECT_EQ(windows().at("Budget du mois").x, budgetHome.x);
    EXPECT_EQ(windows().at("Budget du mois").y, budgetHome.y);
    EXPECT_NE(readText(shownFile).find("shown=reste-a-vivre;budget;a-venir;"), std::string::npos)
        << readText(shownFile);

    // Moved away, then "Put the widgets back in their places" (second from the end).
    drag("Budget du mois", -800, 200);
    ASSERT_TRUE(waitUntil([&] { return windows().at("Budget du mois").x == budgetHome.x - 800; }));
    menu("À venir", "Up Up Return");
    EXPECT_TRUE(waitUntil([&] {
        const X11Window frame = windows().at("Budget du mois");
        return frame.x == budgetHome.x && frame.y == budgetHome.y;
    }));

    // "Quit" is the last item.
    menu("À venir", "Up Return");
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
}

TEST_F(ManagedDesktop, WidgetsChosenOnTheCommandLineAreForThisRunOnly) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment(), {"--widget", "budget", "--widget", "a-venir"});
    ASSERT_TRUE(waitUntil([&] {
        return shownAre(program, {"Budget du mois", "À venir"});
    })) << program.errors();
    menu("Budget du mois", "Down Return");
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, {"À venir"}); })) << program.errors();

    // With the last one gone, "Edit widgets" opens: the only way back. Closing it with no
    // widget shown stops the program.
    menu("À venir", "Down Return");
    ASSERT_TRUE(waitUntil([&] {
        return shownAre(program, {}) && windows().contains(galleryTitle);
    })) << program.errors();
    x11("xdotool key Escape");
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0) << program.errors();
    EXPECT_FALSE(std::filesystem::exists(folder / "config/tirelo-widgets/widgets.ini"));
}

TEST_F(ManagedDesktop, EditWidgetsPreviewsTheSnapshotAndAddsAndRemoves) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment(1));
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all, 1); })) << program.errors();
    // "Edit widgets…" is the third item from the end.
    menu("Reste à vivre", "Up Up Up Return");

    // Each card's preview, where the program says it drew the snapshot's picture.
    std::map<std::string, std::pair<int, int>> previews;
    ASSERT_TRUE(waitUntil([&] {
        static const std::regex line(
            R"(gallery: ([a-z-]+) snapshot on screen at 1x, at (\d+), (\d+))");
        const std::string errors = program.errors();
        previews.clear();
        for (std::sregex_iterator it(errors.begin(), errors.end(), line), end; it != end; ++it) {
            previews[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
        }
        return previews.size() == 3 && windows().contains(galleryTitle);
    })) << program.errors();

    const auto out = folder / "snapshot";
    outputOf(std::string(TIRELO_PROGRAM) + " render --request snapshot --scale 1 --data-dir " +
             (folder / "data").string() + " --out " + out.string());
    const auto gallery = windowPixels(windows().at(galleryTitle).id, true);
    ASSERT_TRUE(gallery);
    for (const auto& [suffix, at] : previews) {
        SCOPED_TRACE(suffix);
        const auto bytes = readBytes(out / (suffix + ".png"));
        const auto expected = Picture::decodePng(bytes);
        ASSERT_TRUE(expected);
        EXPECT_EQ(differingPixels(*gallery, at.first, at.second, *expected), 0);
    }
    // The README's picture of the gallery.
    writeReadmePicture(*gallery, 0, 0, gallery->width(), gallery->height(), "gallery-x11.png");

    // The buttons, reached with Tab: the second card's removes "Budget du mois", then adds it.
    x11("xdotool key --delay 100 Tab Tab space");
    ASSERT_TRUE(waitUntil([&] {
        return shownAre(program, {"Reste à vivre", "À venir"}, 1);
    })) << program.errors();
    x11("xdotool key space");
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all, 1); })) << program.errors();

    // A snapshot in English: its fixed texts follow, told by the drawing.
    const std::string json = readText(folder / "data/widget.json");
    program.writeSnapshot("{\"language\": \"en\", " + json.substr(json.find('{') + 1));
    ASSERT_TRUE(waitUntil([&] { return windows().contains("Edit widgets"); })) << program.errors();
    // The new snapshot is drawn again behind a placeholder request, as at the start.
    const auto occurrences = [](const std::string& text, const std::string& what) {
        std::size_t count = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] {
        return occurrences(program.errors(), "gallery: budget snapshot on screen") >= 2;
    })) << program.errors();
    // A placeholder shows until its card's preview arrives and never after it. Whether it is
    // painted at all depends on the drawing being slower than the window's first paint.
    const std::string said = program.errors();
    for (const auto& [suffix, at] : previews) {
        const std::size_t preview = said.find("gallery: " + suffix + " snapshot on screen");
        EXPECT_EQ(said.find("gallery: " + suffix + " placeholder on screen", preview),
                  std::string::npos)
            << suffix << " went back to its placeholder:\n"
            << said;
    }

    // Escape closes it; the widgets stay.
    x11("xdotool key Escape");
    EXPECT_TRUE(waitUntil([&] { return !windows().contains("Edit widgets"); }));
    EXPECT_TRUE(shownAre(program, all, 1));
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
}

TEST_F(ManagedDesktop, ScreenReadersReadEachWidgetsNameAndWhatItShows) {
    if (!installed("dbus-daemon") ||
        std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0) {
        GTEST_SKIP() << "dbus-daemon or python3-pyatspi is not installed";
    }
    TempFolder folder;
    // A private session bus; the accessibility bus starts on it when the program asks.
    Process bus(Launch{.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                       .environment = {{"DISPLAY", ""}},
                       .out = folder / "bus"});
    std::string address;
    ASSERT_TRUE(waitUntil([&] {
        address = readText(folder / "bus");
        return address.ends_with('\n');
    }));
    address.pop_back();

    DesktopProgram program(folder);
    Environment environment = this->environment();
    environment["DBUS_SESSION_BUS_ADDRESS"] = address;
    program.start(environment);
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all); })) << program.errors();

    // Each top-level window of the program: role, name and description.
    const std::string script =
        "import pyatspi\n"
        "for app in pyatspi.Registry.getDesktop(0):\n"
        "    if app is not None and app.name == \"tirelo-widgets\":\n"
        "        for w in app:\n"
        "            print(w.getRoleName() + \"|\" + w.name + \"|\" + w.description)\n";
    folder.write("read.py", script);
    const auto read = [&] {
        return outputOf("DBUS_SESSION_BUS_ADDRESS=" + address + " /usr/bin/python3 " +
                        (folder / "read.py").string());
    };
    const char* expected[] = {
        "frame|Reste à vivre|Reste à vivre, 1 240 €, jusqu'au 28 nov., 88 € par jour\n",
        "frame|Budget du mois|Budget du mois, 320 € restants, 1 enveloppe à surveiller\n",
        "frame|À venir|À venir, 1 019 €, sur 14 jours, Loyer, dans 3 j, −890 €, Navigo, dans 5 j, "
        "−89 €, Salaire, dans 6 j, +2 950 €, Électricité, dans 9 j, −40 €\n",
    };
    std::string tree;
    EXPECT_TRUE(waitUntil([&] {
        tree = read();
        return std::all_of(std::begin(expected), std::end(expected),
                           [&](const char* line) { return tree.find(line) != std::string::npos; });
    })) << tree;

    // A new snapshot: the description follows the new picture.
    const std::string json = readText(folder / "data/widget.json");
    program.writeSnapshot(std::regex_replace(json, std::regex(R"("available": "[^"]*")"),
                                             R"("available": "4 321 €")"));
    EXPECT_TRUE(waitUntil([&] {
        tree = read();
        return tree.find("frame|Reste à vivre|Reste à vivre, 4 321 €, jusqu'au 28 nov.") !=
               std::string::npos;
    })) << tree;

    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
    ::kill(-bus.pid(), SIGTERM); // the bus and the accessibility bus it started
}

TEST_F(ManagedDesktop, ADropNearAnotherWidgetLinesUpWithIt) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all); })) << program.errors();
    // The screen is 640 × 400 points; "À venir" starts 218 points down. Budget is dropped
    // 4 points above that line, 40 points from the left, where no other line is near.
    const X11Window budget = windows().at("Budget du mois");
    const X11Window upcoming = windows().at("À venir");
    drag("Budget du mois", 80 - budget.x, upcoming.y - 8 - budget.y);
    // The drag's last motion moves the window first; the drop's alignment follows it.
    EXPECT_TRUE(waitUntil([&] {
        const X11Window moved = windows().at("Budget du mois");
        return moved.x == 80 && moved.y == upcoming.y;
    })) << windows().at("Budget du mois").y
        << " " << program.errors();
    EXPECT_NE(readText(program.positionsFile()).find("[budget]\nmonitor=screen\nx=40\ny=218\n"),
              std::string::npos)
        << readText(program.positionsFile());
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
}

// A drop that leaves one corner on the screen (25 × 100 of 170 × 170 points): the widget
// goes wholly inside the work area, and that is the place kept.
TEST_F(ManagedDesktop, ADropAtTheScreensEdgeKeepsTheWholeWidgetOnIt) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment());
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all); })) << program.errors();
    // Device pixels at 2x: the screen is 1280 × 800, the widget 340 × 340. Taken near its
    // right edge and dropped at the bottom-left of the screen, where no widget is.
    const X11Window budget = windows().at("Budget du mois");
    const int x = budget.x + 300;
    const int y = budget.y + 60;
    X11Desktop::drag(x, y, 10 - x, 660 - y);
    EXPECT_TRUE(waitUntil([&] {
        const X11Window moved = windows().at("Budget du mois");
        return moved.x == 0 && moved.y == 800 - 340;
    })) << windows().at("Budget du mois").x
        << ", " << windows().at("Budget du mois").y << "\n"
        << program.errors();
    EXPECT_TRUE(waitUntil([&] {
        return readText(program.positionsFile()).find("[budget]\nmonitor=screen\nx=0\ny=230\n") !=
               std::string::npos;
    })) << readText(program.positionsFile());
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0);
}

// "Edit widgets" opened and closed 200 times, each time before or while its previews are drawn:
// an answer for a gallery that is gone is dropped, never handed to its destroyed cards (GTK's
// type check, and the address sanitizer in its build, would catch it), and the gallery opened
// once more shows the snapshot's previews.
TEST_F(ManagedDesktop, EditWidgetsOpenedAndClosed200TimesHandsNothingToAGoneWindow) {
    TempFolder folder;
    DesktopProgram program(folder);
    program.start(environment(1));
    ASSERT_TRUE(waitUntil([&] { return shownAre(program, all, 1); })) << program.errors();
    const X11Window frame = windows().at("Reste à vivre");
    const std::string at = std::to_string(frame.x + 60) + " " + std::to_string(frame.y + 60);
    for (int cycle = 0; cycle < 200; ++cycle) {
        // The menu, "Edit widgets…" (third from the end), then Escape as soon as the gallery is
        // up, before or while its previews are drawn.
        x11("xdotool mousemove " + at + " click 3 sleep 0.05 key Up Up Up Return");
        // Escape goes to the window with the keyboard's focus: the gallery, once it has it.
        ASSERT_TRUE(waitUntil([&] {
            const auto shown = windows();
            const auto gallery = shown.find(galleryTitle);
            return gallery != shown.end() && std::stoul(gallery->second.id, nullptr, 16) ==
                                                 std::stoul("0" + x11("xdotool getwindowfocus"));
        })) << "cycle "
            << cycle << "\n"
            << program.errors();
        x11("xdotool key Escape");
        ASSERT_TRUE(waitUntil([&] { return !windows().contains(galleryTitle); }))
            << "cycle " << cycle << "\n"
            << program.errors();
        ASSERT_TRUE(program.process().running()) << "cycle " << cycle << "\n" << program.errors();
    }
    const std::string said = program.errors();
    for (const char* fault : {"CRITICAL", "assertion", "ERROR", "AddressSanitizer"}) {
        EXPECT_EQ(said.find(fault), std::string::npos) << said;
    }
    const auto snapshotsShown = [&] {
        const std::string errors = program.errors();
        std::size_t count = 0;
        for (std::size_t at = errors.find("snapshot on screen"); at != std::string::npos;
             at = errors.find("snapshot on screen", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::size_t before = snapshotsShown();
    menu("Reste à vivre", "Up Up Up Return");
    EXPECT_TRUE(waitUntil([&] { return snapshotsShown() >= before + 3; })) << program.errors();
    x11("xdotool key Escape");
    EXPECT_TRUE(waitUntil([&] { return !windows().contains(galleryTitle); }));
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(5)), 0) << program.errors();
}

} // namespace
} // namespace tirelo::testing
