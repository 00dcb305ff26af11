#pragma once

#include <string_view>

#include "toolkit/geometry.h"

namespace tirelo {

// The sizes a widget may be offered in.
enum class WidgetFamily { systemSmall, systemMedium };

// The host's drawing constants, in points.
namespace host {
inline constexpr Size smallSize{170, 170};
inline constexpr Size mediumSize{364, 170};
inline constexpr double contentMargin = 11; // on every edge
inline constexpr double cornerRadius = 22;  // continuous corners of the widget shape
} // namespace host

constexpr Size sizeOf(WidgetFamily family) {
    return family == WidgetFamily::systemSmall ? host::smallSize : host::mediumSize;
}

constexpr std::string_view nameOf(WidgetFamily family) {
    return family == WidgetFamily::systemSmall ? "systemSmall" : "systemMedium";
}

} // namespace tirelo
