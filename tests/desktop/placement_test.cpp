/*
 * Compares what the placement functions return for fixed sizes, monitors and settings text with
 * corners, monitor indexes and problem lists worked out by hand. The first two tests ask
 * defaultPlaces for corners in one work area; the Arrange test adds remembered places and a
 * monitor list, with that default as the fallback. The last test sends places through writePlace,
 * a SettingsFile and readPlaces, then feeds readPlaces bad numbers.
 */
#include "desktop/placement.h"

#include <gtest/gtest.h>

namespace tirelo::desktop {
namespace {

// Two small widgets with the 24-point gap seen in the expected corners are as wide as the medium
// one: 170 + 24 + 170 = 364.
constexpr Size small{170, 170};
constexpr Size medium{364, 170};
const std::vector<Size> threeWidgets{small, small, medium};

bool inside(Point corner, Size size, const Rect& area) {
    return corner.x >= area.x && corner.y >= area.y &&
           corner.x + size.width <= area.x + area.width &&
           corner.y + size.height <= area.y + area.height;
}

bool overlap(Point a, Size sa, Point b, Size sb) {
    // Strict comparisons: widgets that only share an edge, such as one ending at x 170 and one
    // starting there, do not overlap.
    return a.x < b.x + sb.width && b.x < a.x + sa.width && a.y < b.y + sb.height &&
           b.y < a.y + sa.height;
}

TEST(DefaultPlaces, TheBlockInTheTopRightCornerOrTheNearestArrangementThatFits) {
    struct Case {
        const char* name;
        std::vector<Size> sizes;
        Rect workArea;
        std::vector<Point> expected;
    };
    // Expected corners keep 24 points from the top and right edges and between widgets. In the
    // first case the medium starts at 1280 - 24 - 364 = 892, the second small at 892 + 170 + 24 =
    // 1086, the lower row at 24 + 170 + 24 = 218. The row of three is 752 wide, so it starts at
    // 1000 - 24 - 752 = 224.
    const Case cases[] = {
        {"two small above the medium, lined up",
         threeWidgets,
         {0, 0, 1280, 800},
         {{892, 24}, {1086, 24}, {892, 218}}},
        {"work area below a top panel and off the origin",
         threeWidgets,
         {1920, 30, 1280, 770},
         {{2812, 54}, {3006, 54}, {2812, 248}}},
        {"one small widget", {small}, {0, 0, 640, 400}, {{446, 24}}},
        {"small then medium, too tall as a block",
         {small, medium},
         {0, 0, 640, 400},
         {{58, 24}, {252, 24}}},
        // 1280 × 800 at scale 2 is 640 × 400 points: the block (412 × 412) is too tall.
        {"too short for the block: one row",
         threeWidgets,
         {0, 0, 1000, 300},
         {{224, 24}, {418, 24}, {612, 24}}},
        {"narrow but tall enough: the block",
         threeWidgets,
         {0, 0, 420, 700},
         {{32, 24}, {226, 24}, {32, 218}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(defaultPlaces(c.sizes, c.workArea), c.expected);
    }
}

TEST(DefaultPlaces, EveryWidgetInsideTheWorkAreaWhenNoArrangementFits) {
    // 1280 × 800 at scale 3 (426 × 266 points) holds each widget but no arrangement of three.
    for (const Rect& area : {Rect{0, 0, 426, 266}, Rect{0, 0, 400, 200}, Rect{10, 30, 380, 180}}) {
        // Only staying inside is asked here, not staying apart: a row needs 752 points of width
        // and two rows with their gap need 364 of height.
        const std::vector<Point> places = defaultPlaces(threeWidgets, area);
        for (std::size_t i = 0; i < places.size(); ++i) {
            SCOPED_TRACE(testing::Message()
                         << area.width << " x " << area.height << ", widget " << i);
            EXPECT_TRUE(inside(places[i], threeWidgets[i], area));
        }
    }
    // With room for the block, no two widgets overlap.
    const std::vector<Point> places = defaultPlaces(threeWidgets, {0, 0, 640, 400});
    EXPECT_FALSE(overlap(places[0], small, places[2], medium));
}

TEST(Arrange, RememberedMonitorElseTheDefaultOnThePrimary) {
    const std::vector<Monitor> monitors{
        {"DP-1", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}},
        {"HDMI-1", {1920, 0, 800, 600}, {1920, 0, 800, 600}},
    };
    struct Case {
        const char* name;
        std::optional<Place> remembered;
        std::size_t monitor;
        Point corner;
    };
    // The primary is index 1, so the default is 1920 + 800 - 24 - 170 = 2526. Moving inside works
    // on each axis separately: 1920 + 700 = 2620 is cut to 2720 - 170 = 2550, while y -50 becomes
    // 0.
    const Case cases[] = {
        {"nothing remembered: default on the primary", std::nullopt, 1, {2526, 24}},
        {"on its monitor, from that monitor's corner", Place{"DP-1", {100, 200}}, 0, {100, 200}},
        {"on the second monitor", Place{"HDMI-1", {10, 20}}, 1, {1930, 20}},
        {"its monitor is gone", Place{"VGA-1", {10, 20}}, 1, {2526, 24}},
        {"written before monitors were kept: the primary", Place{"", {10, 20}}, 1, {1930, 20}},
        {"outside the work area: moved inside", Place{"HDMI-1", {700, -50}}, 1, {2550, 0}},
        {"under the top panel: moved below it", Place{"DP-1", {50, 0}}, 0, {50, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Placement> placements = arrange({small}, {c.remembered}, monitors, 1);
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_EQ(placements[0].monitor, c.monitor);
        EXPECT_EQ(placements[0].corner, c.corner);
    }
}

TEST(MonitorUnder, TheMonitorHoldingMostOfTheWidget) {
    const std::vector<Monitor> monitors{{"A", {0, 0, 1000, 800}, {0, 0, 1000, 800}},
                                        {"B", {1000, 0, 800, 600}, {1000, 0, 800, 600}}};
    EXPECT_EQ(monitorUnder({100, 100}, small, monitors), 0u);
    // Of the 170 points of width, 50 lie on A and 120 on B, so B wins although the corner is on A.
    EXPECT_EQ(monitorUnder({950, 100}, small, monitors), 1u);
    EXPECT_EQ(monitorUnder({880, 100}, small, monitors), 0u);
    EXPECT_EQ(monitorUnder({1200, 700}, small, monitors), 1u) << "below B, nearest by overlap";
}

TEST(Places, ReadBackAsWrittenAndABadGroupLosesOnlyItself) {
    SettingsFile settings;
    writePlace(settings, "budget", {"DP-1", {446, 24}});
    writePlace(settings, "a-venir", {"Dell U2720Q", {-100.4, 3000}});
    settings.set("budget", "shown", "true"); // someone else's key
    const PlacesRead read = readPlaces(settings, {"budget", "a-venir", "reste-a-vivre"});
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.places.at("budget"), (Place{"DP-1", {446, 24}}));
    EXPECT_EQ(read.places.at("a-venir"), (Place{"Dell U2720Q", {-100, 3000}}));
    // A widget without a group is simply absent and no problem is reported, unlike a group that
    // lacks its x.
    EXPECT_FALSE(read.places.contains("reste-a-vivre"));

    struct Case {
        const char* name;
        const char* x;
        const char* y;
    };
    const Case bad[] = {{"not a number", "left", "2"},
                        {"trailing text", "12px", "2"},
                        {"absurdly far", "1e300", "2"},
                        {"not finite", "nan", "2"},
                        {"missing", nullptr, "2"}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        // The text itself is well formed, so parsing succeeds and the bad x only shows in
        // readPlaces. The y stays valid, which is why exactly one problem is expected.
        Result<SettingsFile> parsed = SettingsFile::parse(
            std::string("[budget]\n") + (c.x ? std::string("x=") + c.x + "\n" : "") + "y=" + c.y +
            "\n[a-venir]\nmonitor=DP-1\nx=1\ny=2\n");
        ASSERT_TRUE(parsed);
        const PlacesRead partly = readPlaces(*parsed, {"budget", "a-venir"});
        ASSERT_EQ(partly.problems.size(), 1u);
        EXPECT_NE(partly.problems[0].find("[budget] x"), std::string::npos) << partly.problems[0];
        EXPECT_FALSE(partly.places.contains("budget"));
        EXPECT_EQ(partly.places.at("a-venir"), (Place{"DP-1", {1, 2}}));
    }
}

} // namespace
} // namespace tirelo::desktop
