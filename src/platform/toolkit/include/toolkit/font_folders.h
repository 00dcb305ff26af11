#pragma once

#include <filesystem>
#include <vector>

namespace tirelo {

// What drawing reads font files from: the Inter font folder and the Noto packages' folders,
// whose faces are opened when a text first needs one of their characters.
std::vector<std::filesystem::path> fontFolders();

// Where the Inter files are looked for: $TIRELO_FONT_DIR when set, else Debian's fonts-inter
// folder.
std::filesystem::path interFontDirectory();

} // namespace tirelo
