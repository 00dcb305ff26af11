#pragma once

#include <optional>

#include "model/widget_data.h"
#include "toolkit/view.h"

namespace tirelo {

// The budget widget's content: what is left of the month's budget, a progress bar with a pace
// tick and a detail line, or one of its empty states.
struct BudgetWidgetView {
    std::optional<WidgetData> data;

    View body() const;
};

} // namespace tirelo
