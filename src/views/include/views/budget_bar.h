#pragma once

#include <optional>

namespace tirelo {

// Where the budget bar's layers go on a bar `width` points wide.
struct BudgetBarGeometry {
    double fillWidth = 0;             // never below 7, so an empty budget still shows a stub
    std::optional<double> tickOffset; // the 2-point pace tick's leading edge; absent without pace
};

// `fraction` and `pace` are clamped to [0, 1] first.
BudgetBarGeometry budgetBarGeometry(double width, double fraction, std::optional<double> pace);

} // namespace tirelo
