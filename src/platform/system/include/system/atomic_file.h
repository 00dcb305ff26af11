#pragma once

// Files replaced whole: a reader sees the old file or the new one, never a part.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace tirelo {

// Far longer than any write takes (a drawing round is stopped after two minutes).
inline constexpr std::chrono::minutes abandonedAfter{10};

// Writes `bytes` to `path` through a temporary file in the same folder that is renamed over
// `path` once complete. The new file gets the permissions the process's umask gives. On
// failure the temporary file is removed and the reason is given. Never throws. Temporary files
// of `path` that a killed writer left behind, older than `abandonedAfter`, are removed on the
// way.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Creates `folder` and its parents when missing. Succeeds when it is a folder now. Never throws.
Status prepareOutputFolder(const std::filesystem::path& folder);

} // namespace tirelo
