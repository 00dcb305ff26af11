#pragma once

#include <optional>

#include "model/widget_data.h"
#include "toolkit/view.h"

namespace tirelo {

// The safe-to-spend widget's content: what is left to spend until the next payday, its horizon
// and the amount per day, or the empty state when there is no data.
struct SafeToSpendWidgetView {
    std::optional<WidgetData> data;

    View body() const;
};

} // namespace tirelo
