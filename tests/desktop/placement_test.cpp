#include "desktop/placement.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace tirelo::desktop {
namespace {

using testing::TempFolder;

constexpr Size small{170, 170};
constexpr Size medium{364, 170};

TEST(DefaultPlaces, FillRowsInTheTopRightCornerOfTheWorkArea) {
    struct Case {
        const char* name;
        std::vector<Size> sizes;
        Rect workArea;
        std::vector<Point> expected;
    };
    const Case cases[] = {
        {"two small above the medium, lined up",
         {small, small, medium},
         {0, 0, 1280, 800},
         {{892, 24}, {1086, 24}, {892, 218}}},
        {"work area below a top panel and off the origin",
         {small, small, medium},
         {1920, 30, 1280, 770},
         {{2812, 54}, {3006, 54}, {2812, 248}}},
        {"one small widget", {small}, {0, 0, 640, 400}, {{446, 24}}},
        {"small then medium", {small, medium}, {0, 0, 640, 400}, {{252, 24}, {252, 218}}},
        {"medium then small", {medium, small}, {0, 0, 640, 400}, {{252, 24}, {252, 218}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(defaultPlaces(c.sizes, c.workArea), c.expected);
    }
}

TEST(Positions, WrittenFileReadsBackAndIsPlainText) {
    TempFolder folder;
    const auto file = folder / "config/tirelo-widgets/positions.ini";
    const Positions positions{{"budget", {446, 24}}, {"reste-a-vivre", {-100, 3000}}};
    ASSERT_EQ(writePositions(file, positions), std::nullopt);
    const PositionsRead read = readPositions(file);
    EXPECT_EQ(read.problem, std::nullopt);
    EXPECT_EQ(read.positions, positions);
    const std::string text = testing::readText(file);
    EXPECT_NE(text.find("[budget]\nx=446\ny=24\n"), std::string::npos) << text;
}

TEST(Positions, MissingFileIsNoProblemAndBadFilesGiveTheReason) {
    TempFolder folder;
    EXPECT_EQ(readPositions(folder / "none.ini").problem, std::nullopt);
    EXPECT_TRUE(readPositions(folder / "none.ini").positions.empty());

    struct Case {
        const char* name;
        std::string text;
        std::string reasonHas;
    };
    const Case cases[] = {
        {"not a key file", "x=1\n", "does not start with a group"},
        {"not a number", "[budget]\nx=left\ny=2\n", "[budget] x"},
        {"a key missing", "[budget]\nx=1\n", "[budget] y"},
        {"absurdly far", "[budget]\nx=1e300\ny=2\n", "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("positions.ini", c.text);
        const PositionsRead read = readPositions(folder / "positions.ini");
        ASSERT_TRUE(read.problem.has_value());
        EXPECT_NE(read.problem->find(c.reasonHas), std::string::npos) << *read.problem;
        EXPECT_TRUE(read.positions.empty());
    }
    folder.write("folder/positions.ini/x", "");
    EXPECT_TRUE(readPositions(folder / "folder/positions.ini").problem.has_value());
}

TEST(Positions, WritingWhereNoFileCanBeGivesTheReason) {
    TempFolder folder;
    folder.write("taken", "a file, not a folder");
    EXPECT_TRUE(writePositions(folder / "taken/positions.ini", {{"budget", {1, 2}}}).has_value());
}

TEST(PlaceIsVisible, NeedsAQuarterOfTheWidgetOnAMonitor) {
    const std::vector<Rect> monitors{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
    struct Case {
        const char* name;
        Point place;
        bool visible;
    };
    const Case cases[] = {
        {"inside", {100, 100}, true},
        {"on the second monitor", {2000, 900}, true},
        {"half off the right edge of the second", {3115, 0}, true},
        {"mostly off the bottom", {0, 760}, false},
        {"where a monitor was", {-500, 0}, false},
        {"below the short first monitor", {100, 900}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeIsVisible(c.place, small, monitors), c.visible);
    }
}

} // namespace
} // namespace tirelo::desktop
