#pragma once

#include <string>

#include "toolkit/view.h"

namespace tirelo {

// What a widget shows when it has nothing to display: its name and one sentence telling the
// user what to do, both already in the display language, at the top-leading corner.
struct WidgetEmptyView {
    std::string title;
    std::string message;

    View body() const;
};

} // namespace tirelo
