#pragma once

#include <chrono>
#include <optional>

#include "model/widget_data.h"
#include "toolkit/picture.h"

namespace tirelo {

// The value that travels from the provider through the host to the widgets' content functions:
// the moment it is meant for, the snapshot by value (absent when none could be read), and the
// mascot picture shared with every copy and backdrop made from it (null when absent).
struct TireloEntry {
    std::chrono::system_clock::time_point date;
    std::optional<WidgetData> data;
    SharedPicture mascot;
};

} // namespace tirelo
