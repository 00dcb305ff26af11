#include "system/descriptor.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tirelo {

void Descriptor::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

Status Descriptor::close() {
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) {
        return Failure{errorText(errno)};
    }
    return {};
}

std::string errorText(int error) {
    return std::strerror(error);
}

Status writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return Failure{errorText(written == 0 ? EIO : errno)};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::size_t writeLinesWithoutWaiting(int fd, std::string_view text) {
    std::size_t dropped = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line =
            end == std::string_view::npos ? text : text.substr(0, end + 1);
        text.remove_prefix(line.size());
        // A pipe that polls writable has room for a page at least, so a line of up to a page
        // goes in whole without blocking; a file or terminal is always writable.
        pollfd ready{fd, POLLOUT, 0};
        if (line.size() > PIPE_BUF || ::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT) ||
            !writeAll(fd, line)) {
            ++dropped;
        }
    }
    return dropped;
}

} // namespace tirelo
