#include "toolkit/font_file_mapping.h"

#include <utility>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tirelo {

namespace {

#ifndef UFFD_FEATURE_WP_ASYNC
// Debian 12's kernel headers predate it.
constexpr unsigned long long UFFD_FEATURE_WP_ASYNC = 1ULL << 15;
#endif

// This process's userfaultfd for the tracking, or -1 when the kernel does not offer it. A
// forked process makes its own, as the one it inherits acts on its parent's memory (it is left
// open: closing it would end nothing there). The descriptor stays open for the life of the
// process: closing it would end the registrations.
int trackingDescriptor() {
    static pid_t owner = -1;
    static int descriptor = -1;
    const pid_t self = ::getpid();
    if (owner == self) {
        return descriptor;
    }
    owner = self;
    // User-mode faults only: what an unprivileged process may ask for.
    descriptor = static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY));
    if (descriptor < 0) {
        return descriptor;
    }
    uffdio_api api{.api = UFFD_API, .features = UFFD_FEATURE_WP_ASYNC, .ioctls = 0};
    if (::ioctl(descriptor, UFFDIO_API, &api) != 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    return descriptor;
}

void registerForSinglePageFaults(void* start, std::size_t length) {
    const int descriptor = trackingDescriptor();
    if (descriptor < 0) {
        return;
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    uffdio_register range{
        .range = {.start = reinterpret_cast<unsigned long long>(start),
                  .len = (length + page - 1) / page * page},
        .mode = UFFDIO_REGISTER_MODE_WP,
        .ioctls = 0,
    };
    // On failure the mapping works as any other.
    ::ioctl(descriptor, UFFDIO_REGISTER, &range);
}

} // namespace

std::optional<FontFileMapping> FontFileMapping::open(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    struct stat status {};
    void* start = MAP_FAILED;
    std::size_t length = 0;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        length = static_cast<std::size_t>(status.st_size);
        start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file, 0);
    }
    ::close(file);
    if (start == MAP_FAILED) {
        return std::nullopt;
    }
    registerForSinglePageFaults(start, length);
    return FontFileMapping(start, length);
}

FontFileMapping::FontFileMapping(FontFileMapping&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), length_(std::exchange(other.length_, 0)) {}

FontFileMapping::~FontFileMapping() {
    if (start_ != nullptr) {
        ::munmap(start_, length_);
    }
}

bool singlePageFaults() {
    return trackingDescriptor() >= 0;
}

} // namespace tirelo
