/*
 * Checks the bare numbers that backdropGeometry returns for a size and a mascot place, with no
 * layout or drawing involved. A table test pins absolute values for both corners, for no mascot,
 * around the wide threshold and for a zero width. A second test compares the two corners with one
 * another on a 364 × 170 backdrop. The tests share nothing but the tolerance, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include "presentation/widget_backdrop.h"

namespace tirelo {
namespace {

using Place = WidgetBackdrop::MascotPlace;
// Expected values such as 28.288 have no exact binary form, so computed lengths are compared with
// this slack.
constexpr double tolerance = 1e-9;

TEST(BackdropGeometry, WorkedExamples) {
    struct Case {
        const char* name;
        Size size;
        Place place;
        double m, s, k, x;
        // The 140 × 100 and 141 × 100 cases bracket the switch: a width of 1.4 times the height is
        // not yet wide, 1.41 times is.
        bool wide;
        Point haloCenter;
        double haloDiameter, haloEndRadius, haloOpacity;
        std::optional<Point> pictureCenter;
    };
    // The figures fit m as the shorter side, s as 0.52 m (0.62 m when wide) and k as 0.32 s (0.42
    // s when wide). For 170 × 170 trailing, s = 88.4, k = 28.288 and x = 170 − 28.288 = 141.712;
    // the picture's centre lies 0.14 s = 12.376 above the bottom, at 157.624. Place::none keeps
    // the trailing x but centres its halo on the corner itself.
    const Case cases[] = {
        {"170 x 170 trailing",
         {170, 170},
         Place::bottomTrailing,
         170,
         88.4,
         28.288,
         141.712,
         false,
         {141.712, 170},
         210.8,
         105.4,
         0.7,
         Point{141.712, 157.624}},
        {"364 x 170 leading",
         {364, 170},
         Place::bottomLeading,
         170,
         105.4,
         44.268,
         44.268,
         true,
         {44.268, 170},
         210.8,
         105.4,
         0.7,
         Point{44.268, 155.244}},
        {"170 x 170 none",
         {170, 170},
         Place::none,
         170,
         88.4,
         28.288,
         141.712,
         false,
         {170, 170},
         238,
         119,
         0.45,
         std::nullopt},
        {"140 x 100 is not wide",
         {140, 100},
         Place::bottomTrailing,
         100,
         52,
         16.64,
         123.36,
         false,
         {123.36, 100},
         124,
         62,
         0.7,
         Point{123.36, 92.72}},
        {"141 x 100 is wide",
         {141, 100},
         Place::bottomTrailing,
         100,
         62,
         26.04,
         114.96,
         true,
         {114.96, 100},
         124,
         62,
         0.7,
         Point{114.96, 91.32}},
        {"tall takes the width",
         {100, 300},
         Place::bottomLeading,
         100,
         52,
         16.64,
         16.64,
         false,
         {16.64, 300},
         124,
         62,
         0.7,
         Point{16.64, 292.72}},
        {"zero size",
         {0, 170},
         Place::bottomTrailing,
         0,
         0,
         0,
         0,
         false,
         {0, 170},
         0,
         0,
         0.7,
         Point{0, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackdropGeometry g = backdropGeometry(c.size, c.place);
        EXPECT_NEAR(g.m, c.m, tolerance);
        EXPECT_EQ(g.wide, c.wide);
        EXPECT_NEAR(g.s, c.s, tolerance);
        EXPECT_NEAR(g.k, c.k, tolerance);
        EXPECT_NEAR(g.x, c.x, tolerance);
        EXPECT_NEAR(g.halo.center.x, c.haloCenter.x, tolerance);
        EXPECT_NEAR(g.halo.center.y, c.haloCenter.y, tolerance);
        EXPECT_NEAR(g.halo.diameter, c.haloDiameter, tolerance);
        EXPECT_NEAR(g.halo.endRadius, c.haloEndRadius, tolerance);
        EXPECT_EQ(g.halo.centerOpacity, c.haloOpacity);
        // This must stop the test on a mismatch, because the lines below dereference both
        // optionals.
        ASSERT_EQ(g.pictureCenter.has_value(), c.pictureCenter.has_value());
        if (c.pictureCenter) {
            EXPECT_NEAR(g.pictureCenter->x, c.pictureCenter->x, tolerance);
            EXPECT_NEAR(g.pictureCenter->y, c.pictureCenter->y, tolerance);
        }
    }
}

TEST(BackdropGeometry, CornersMirrorEachOther) {
    const BackdropGeometry trailing = backdropGeometry({364, 170}, Place::bottomTrailing);
    const BackdropGeometry leading = backdropGeometry({364, 170}, Place::bottomLeading);
    EXPECT_EQ(trailing.s, leading.s);
    EXPECT_EQ(trailing.k, leading.k);
    // Leading x is 44.268 here, so trailing x must be 364 − 44.268 = 319.732.
    EXPECT_NEAR(trailing.x, 364 - leading.x, tolerance);
    EXPECT_EQ(trailing.pictureCenter->y, leading.pictureCenter->y);
    EXPECT_EQ(trailing.halo.diameter, leading.halo.diameter);
}

} // namespace
} // namespace tirelo
