#pragma once

// The Pango oracle's private font configuration: Inter and Inter Display in four weights, and
// behind them a few fallback faces for the scripts and emoji Inter lacks; nothing else.

#include <filesystem>
#include <string_view>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace tirelo {

// The fallback faces' files, from Debian's Noto packages: Hebrew (fonts-noto-core); Arabic, Thai
// and Devanagari (fonts-noto-ui-core); Chinese, Japanese and Korean (fonts-noto-cjk); colour
// emoji (fonts-noto-color-emoji).
std::vector<std::filesystem::path> fallbackFontFiles();

// A fontconfig configuration holding only the eight Inter faces we use and the fallback faces,
// built in memory: no configuration file, user setting or other font is read. Made current for
// the process, so that nothing falls back to fontconfig's default configuration and its folder
// scan. A text uses Inter for every character Inter has; a fallback face is opened only when a
// text needs one of its characters. Built once; throws std::runtime_error when a file is missing.
FcConfig* interFontConfig();

// The family for a size: Inter below 20 points, Inter Display from 20 points.
std::string_view interFamily(double size);

} // namespace tirelo
