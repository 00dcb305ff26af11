#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tirelo {

// Why a file could not be read.
enum class ReadFailure {
    cannotOpen, // no such file, no permission, ... (`error` holds the errno)
    notRegular, // a directory, FIFO, device or socket stands in the file's place
    tooLarge,   // the file holds more than the caller's limit
    ioError,    // reading failed part way (`error` holds the errno)
};

struct ReadError {
    ReadFailure failure;
    int error = 0; // errno for cannotOpen and ioError

    // "No such file or directory", "not a regular file", "larger than 16 MiB", ...
    std::string describe(std::size_t maxBytes) const;
};

using ReadResult = std::variant<std::vector<std::byte>, ReadError>;

// Reads a whole regular file of at most `maxBytes` bytes. Anything else in its place (a FIFO,
// a device, a directory) is refused at once without blocking, and a larger file is refused
// without being read whole. Never throws.
ReadResult readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace tirelo
