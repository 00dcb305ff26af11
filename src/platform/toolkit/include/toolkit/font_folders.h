#pragma once

#include <filesystem>
#include <vector>

namespace tirelo {

// What drawing reads font files from once the font configuration is loaded: the Inter font
// folder and each fallback face's file (opened when a text first needs it).
std::vector<std::filesystem::path> fontFolders();

} // namespace tirelo
