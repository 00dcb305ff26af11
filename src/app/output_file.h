#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tirelo {

// Far longer than any write takes (a drawing round is stopped after two minutes).
inline constexpr std::chrono::minutes abandonedAfter{10};

// Writes `bytes` to `path` through a temporary file in the same folder that is renamed over
// `path` once complete, so a reader sees the old file or the new one, never a part. Returns
// nullopt on success, else why it failed (the temporary file is removed). Never throws.
// Temporary files of `path` that a killed writer left behind, older than `abandonedAfter`,
// are removed on the way.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes);

// Creates `folder` and its parents when missing. Returns nullopt when it is a folder now, else
// why not. Never throws.
std::optional<std::string> prepareOutputFolder(const std::filesystem::path& folder);

} // namespace tirelo
