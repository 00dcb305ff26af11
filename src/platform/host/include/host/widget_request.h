#pragma once

#include <string_view>

namespace tirelo {

// Which entry a host asks a widget's provider for: the sample with no data read (placeholder),
// one quick entry (snapshot), or the timeline's entry for now (timeline).
enum class WidgetRequest { placeholder, snapshot, timeline };

std::string_view nameOf(WidgetRequest request);

} // namespace tirelo
