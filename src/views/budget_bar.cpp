#include "views/budget_bar.h"

#include <algorithm>
#include <cmath>

namespace tirelo {

namespace {

// 0 or less gives 0, above 1 gives 1. A NaN, which no decoded snapshot holds, also gives 0
// rather than poisoning the geometry.
double clampUnit(double value) {
    if (std::isnan(value) || value <= 0) {
        return 0;
    }
    return value > 1 ? 1 : value;
}

} // namespace

BudgetBarGeometry budgetBarGeometry(double width, double fraction, std::optional<double> pace) {
    BudgetBarGeometry geometry;
    geometry.fillWidth = std::max(7.0, width * clampUnit(fraction));
    if (pace) {
        // Centres the 2-point tick on the pace.
        geometry.tickOffset = width * clampUnit(*pace) - 1;
    }
    return geometry;
}

} // namespace tirelo
