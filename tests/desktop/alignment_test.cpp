/*
 * Runs a table of dropped rectangles through `alignDrop` and compares the top-left corner it
 * returns with the expected one, covering snapping, overlap with other widgets and drops outside
 * the work area.
 */
#include "desktop/alignment.h"

#include <gtest/gtest.h>

namespace tirelo::desktop {
namespace {

// For a 170-point square, the 24-point margins give snap lines at 24 and, on the far sides, x =
// 1280 - 24 - 170 = 1086 and y = 606.
constexpr Rect screen{0, 0, 1280, 800};

TEST(AlignDrop, SnapsToNearLinesAndNeverOverlaps) {
    constexpr Rect lone{400, 300, 170, 170};
    struct Case {
        const char* name;
        Rect dropped;
        std::vector<Rect> others;
        Point expected;
        // Last and defaulted, so that only the rows with a 200 × 200 area need to give it.
        Rect workArea = screen;
    };
    // An overlapping drop takes the shortest way out: from (460, 350) over `lone`, right to 594 is
    // 134 points, down to 494 is 144.
    const Case cases[] = {
        {"far from every line: stays", {700, 520, 170, 170}, {lone}, {700, 520}},
        {"near the margins of the work area, both axes", {20, 610, 170, 170}, {}, {24, 606}},
        {"lined up with another widget's left edge", {395, 560, 170, 170}, {lone}, {400, 560}},
        {"lined up with another widget's bottom edge", {700, 304, 170, 170}, {lone}, {700, 300}},
        {"beside another widget with the default gap", {596, 310, 170, 170}, {lone}, {594, 310}},
        {"touching another widget", {575, 150, 170, 170}, {lone}, {570, 150}},
        {"8 points away snaps", {408, 560, 170, 170}, {lone}, {400, 560}},
        {"8.5 points away does not", {408.5, 560, 170, 170}, {lone}, {408.5, 560}},
        {"the nearest line wins", {1090, 28, 170, 170}, {{892, 24, 170, 170}}, {1086, 24}},
        {"dropped over a widget: the nearest free place", {460, 350, 170, 170}, {lone}, {594, 350}},
        {"the free place stays in the work area",
         {1100, 100, 170, 170},
         {{1086, 24, 170, 170}},
         {1100, 218}},
        // 61 × 76 points of 170 × 170 left on the screen, and beyond the other edges.
        {"one corner on the screen: moved inside", {1219, 724, 170, 170}, {}, {1110, 630}},
        {"beyond the left and top edges: moved inside", {-100, -150, 170, 170}, {}, {0, 0}},
        {"moved inside, then lined up with the top margin", {1276, 30, 170, 170}, {}, {1110, 24}},
        {"larger than the work area: at its start",
         {50, 50, 300, 300},
         {},
         {0, 0},
         {0, 0, 200, 200}},
        {"no free place: stays where it snapped",
         {10, 10, 170, 170},
         {{0, 0, 200, 200}},
         {6, 6},
         {0, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point got = alignDrop(c.dropped, c.workArea, c.others);
        // A mismatch doesn't end the loop, so the later rows still run.
        EXPECT_EQ(got, c.expected) << got.x << ", " << got.y;
    }
}

} // namespace
} // namespace tirelo::desktop
