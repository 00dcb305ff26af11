#pragma once

// Which widgets the desktop shows, kept in a small settings file beside the positions so the
// choice made from the widgets' menu survives a restart.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tirelo::desktop {

struct ShownRead {
    // The ids in the file, in its order; nullopt when the file says nothing (missing, or not
    // readable: then `problem` says why).
    std::optional<std::vector<std::string>> ids;
    std::optional<std::string> problem;
};

ShownRead readShownWidgets(const std::filesystem::path& file);

// Writes `ids` into the file atomically, making its folder. Returns the problem, if any.
std::optional<std::string> writeShownWidgets(const std::filesystem::path& file,
                                             const std::vector<std::string>& ids);

} // namespace tirelo::desktop
