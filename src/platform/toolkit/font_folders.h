#pragma once

#include <filesystem>
#include <vector>

namespace tirelo {

// The folders that drawing reads font files from once the font configuration is loaded: the
// Inter font folder.
std::vector<std::filesystem::path> fontFolders();

} // namespace tirelo
