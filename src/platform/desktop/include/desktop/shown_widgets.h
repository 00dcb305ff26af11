#pragma once

// Which widgets the desktop shows, kept in a small settings file beside the positions so the
// choice made from the widgets' menu survives a restart. The file is a settings file
// (desktop/settings_file.h): what else it holds is kept, and it is written atomically.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tirelo::desktop {

// The ids in the file, in its order; nullopt when the file says nothing (missing, or without
// the key). Fails when the file cannot be read.
using ShownIds = std::optional<std::vector<std::string>>;
Result<ShownIds> readShownWidgets(const std::filesystem::path& file);

// Sets `ids` in the file, keeping its other groups, keys and comments, atomically, making its
// folder (a file that cannot be read is left untouched).
Status writeShownWidgets(const std::filesystem::path& file, const std::vector<std::string>& ids);

} // namespace tirelo::desktop
