#pragma once

// The private font configuration: Inter and Inter Display in four weights, nothing else.

#include <filesystem>
#include <string_view>

#include <fontconfig/fontconfig.h>

namespace tirelo {

// Where the Inter files are looked for: $TIRELO_FONT_DIR when set, else Debian's fonts-inter folder.
std::filesystem::path interFontDirectory();

// A fontconfig configuration holding only the eight Inter faces we use, built in memory: no
// configuration file, user setting or system font folder is read. Made current for the process,
// so that nothing falls back to fontconfig's default configuration and its folder scan.
// Built once; throws FontsMissing when a file is missing.
FcConfig* interFontConfig();

// The family for a size: Inter below 20 points, Inter Display from 20 points.
std::string_view interFamily(double size);

} // namespace tirelo
