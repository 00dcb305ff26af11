#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tirelo {

// Reads a whole regular file of at most `maxBytes` bytes. Anything else in its place (a FIFO,
// a device, a directory) is refused at once without blocking ("not a regular file"), and a
// larger file is refused without being read whole (Code::tooLarge, tooLargeReason). Otherwise
// the reason is the system's ("No such file or directory"). Never throws.
Result<std::vector<std::byte>> readRegularFile(const std::filesystem::path& path,
                                               std::size_t maxBytes);

// The reason readRegularFile gives for a file larger than `maxBytes`: "larger than 16 MiB".
std::string tooLargeReason(std::size_t maxBytes);

} // namespace tirelo
