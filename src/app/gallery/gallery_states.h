#pragma once

// The states a designer reviews every widget in: the sample, the empty states, the edges of the
// figures and of the texts, with and without the mascot.

#include <optional>
#include <string>
#include <vector>

#include "model/widget_data.h"

namespace tirelo {

struct GalleryState {
    std::string id;      // file-name part: "over-budget"
    std::string caption; // shown above the row: "Over budget"
    std::optional<WidgetData> data;
    bool withMascot = false;
};

// In the order the gallery shows them.
std::vector<GalleryState> galleryStates();

} // namespace tirelo
