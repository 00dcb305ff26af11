#include "system/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <new>

#include "system/descriptor.h"

namespace tirelo {
namespace {

std::string sizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string tooLargeReason(std::size_t maxBytes) {
    return "larger than " + sizeText(maxBytes);
}

Result<std::vector<std::byte>> readRegularFile(const std::filesystem::path& path,
                                               std::size_t maxBytes) {
    // O_NONBLOCK keeps the open itself from waiting for a writer when a FIFO stands in the
    // file's place; fstat then refuses it before any read.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return Failure{errorText(errno)};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return Failure{errorText(errno)};
    }
    if (!S_ISREG(status.st_mode)) {
        return Failure{"not a regular file"};
    }
    if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > maxBytes) {
        return Failure{Code::tooLarge, tooLargeReason(maxBytes)};
    }

    // The file may change while we read it (the host application rewriting it), so read until
    // end of file rather than trusting the size, and keep to the limit all the way.
    std::vector<std::byte> bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(status.st_size));
        std::array<std::byte, std::size_t{64} * 1024> chunk{};
        for (;;) {
            ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return Failure{errorText(errno)};
            }
            if (got == 0) {
                break;
            }
            auto count = static_cast<std::size_t>(got);
            if (count > maxBytes - bytes.size()) {
                return Failure{Code::tooLarge, tooLargeReason(maxBytes)};
            }
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        }
    } catch (const std::bad_alloc&) {
        return Failure{errorText(ENOMEM)};
    }
    return bytes;
}

} // namespace tirelo
