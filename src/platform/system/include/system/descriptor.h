#pragma once

// An owned file descriptor, and whole reads and writes that resume after interruptions.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tirelo {

// Closes its descriptor when it goes; moves, never copies.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Closes the descriptor held and holds `fd` instead.
    void reset(int fd = -1);
    // Closes the descriptor; the close can report a write that failed.
    Status close();
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

// The text of an errno value: "Permission denied".
std::string errorText(int error);

// Writes all of `bytes`, resuming after interruptions and short writes.
Status writeAll(int fd, std::string_view bytes);

// Writes the whole lines of `text` that `fd` takes now, without ever waiting for its reader;
// lines that do not fit are dropped. Returns how many lines were dropped.
std::size_t writeLinesWithoutWaiting(int fd, std::string_view text);

} // namespace tirelo
