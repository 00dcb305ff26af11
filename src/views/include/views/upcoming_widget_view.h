#pragma once

#include <optional>

#include "model/widget_data.h"
#include "toolkit/view.h"

namespace tirelo {

// The upcoming widget's content: the two-week total with its caption beside the first four
// planned debits and credits, or the empty state when there is no data.
struct UpcomingWidgetView {
    std::optional<WidgetData> data;

    // Rows listed at most; later lines are not shown.
    static constexpr std::size_t maxRows = 4;

    View body() const;
};

// One row of the list: the merchant above when it is due, and the amount (green for income).
View upcomingRow(const WidgetData::Line& line);

} // namespace tirelo
