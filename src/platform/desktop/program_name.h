#pragma once

#include <string_view>

namespace tirelo::desktop {

// What the desktop's messages start with, and the windows' program name and class.
inline constexpr std::string_view programName = "tirelo-widgets";

} // namespace tirelo::desktop
