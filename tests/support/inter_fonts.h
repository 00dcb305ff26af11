#pragma once

// Inter as Debian installs it, and private copies of it for the tests that change a face (the
// program reads them through TIRELO_FONT_DIR); the system's fonts stay as they are.

#include <filesystem>

namespace tirelo::testing {

inline const std::filesystem::path interFolder = "/usr/share/fonts/opentype/inter";

// Copies every installed Inter face into `folder`; false, copying nothing, when Inter is not
// installed.
inline bool copyInter(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(interFolder / "Inter-Regular.otf")) {
        return false;
    }
    for (const auto& entry : std::filesystem::directory_iterator(interFolder)) {
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    }
    return true;
}

} // namespace tirelo::testing
