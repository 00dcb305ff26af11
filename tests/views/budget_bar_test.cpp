/*
 * Checks the arithmetic that turns a bar's width, its fraction and its optional pace into a fill
 * width and a tick offset, with no view laid out.
 */
#include "views/budget_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tirelo {
namespace {

TEST(BudgetBarGeometry, ClampsFractionAndPace) {
    struct Case {
        const char* name;
        double width;
        double fraction;
        std::optional<double> pace;
        double fillWidth;
        std::optional<double> tickOffset;
    };
    // Fraction and pace are held to 0..1. The fill is width times fraction but at least 7, even on
    // a bar 5 wide. The tick starts 1 before its pace: 140 * 0.8 - 1 = 111.
    const Case cases[] = {
        {"worked example", 140, 0.74, 0.8, 103.6, 111},
        {"the small widget", 148, 0.74, 0.8, 109.52, 117.4},
        {"fraction 0 keeps a stub", 140, 0, std::nullopt, 7, std::nullopt},
        {"fraction below 0", 140, -0.5, 0.5, 7, 69},
        {"fraction 0.02 is under the stub", 140, 0.02, 0.1, 7, 13},
        {"fraction above 1 fills the track", 140, 1.7, 0.3, 140, 41},
        {"pace 0 centres the tick on the leading edge", 140, 0.5, 0.0, 70, -1},
        {"pace below 0", 140, 0.5, -2.0, 70, -1},
        {"pace above 1 centres it on the trailing edge", 140, 0.5, 1.5, 70, 139},
        {"bar narrower than the stub", 5, 0.5, 1.0, 7, 4},
        {"not a number counts as 0", 140, std::nan(""), std::nan(""), 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BudgetBarGeometry g = budgetBarGeometry(c.width, c.fraction, c.pace);
        EXPECT_NEAR(g.fillWidth, c.fillWidth, 1e-9);
        // Stops the test on a mismatch, since the offset is dereferenced below.
        ASSERT_EQ(g.tickOffset.has_value(), c.tickOffset.has_value());
        if (c.tickOffset) {
            EXPECT_NEAR(*g.tickOffset, *c.tickOffset, 1e-9);
        }
    }
}

} // namespace
} // namespace tirelo
