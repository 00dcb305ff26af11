#include "font_mapping.h"

#include <cerrno>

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
constexpr unsigned long long UFFD_FEATURE_WP_ASYNC = 1ULL << 15;
#endif

// This process's userfaultfd for the tracking, or -1 when the kernel does not offer it. A
// forked process makes its own: the one it inherits acts on its parent's memory. The
// descriptor stays open for the life of the process, as closing it ends the registrations.
int trackingDescriptor() {
    static pid_t owner = -1;
    static int descriptor = -1;
    const pid_t self = ::getpid();
    if (owner == self) {
        return descriptor;
    }
    owner = self;
    // Another process's descriptor is left open: closing it here would change nothing there.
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

void registerForSinglePageFaults(void* start, size_t length) {
    const int descriptor = trackingDescriptor();
    if (descriptor < 0) {
        return;
    }
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    uffdio_register range{
        .range = {.start = reinterpret_cast<unsigned long long>(start),
                  .len = (length + page - 1) / page * page},
        .mode = UFFDIO_REGISTER_MODE_WP,
        .ioctls = 0,
    };
    // On failure the mapping works as any other.
    ::ioctl(descriptor, UFFDIO_REGISTER, &range);
}

struct Mapping {
    void* start;
    size_t length;
};

void unmap(void* data) {
    auto* mapping = static_cast<Mapping*>(data);
    ::munmap(mapping->start, mapping->length);
    delete mapping;
}

} // namespace

hb_blob_t* mapFontFile(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return nullptr;
    }
    struct stat status {};
    void* start = MAP_FAILED;
    size_t length = 0;
    if (::fstat(file, &status) == 0 && status.st_size > 0) {
        length = static_cast<size_t>(status.st_size);
        start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file, 0);
    }
    ::close(file);
    if (start == MAP_FAILED) {
        return nullptr;
    }
    registerForSinglePageFaults(start, length);
    return hb_blob_create_or_fail(static_cast<const char*>(start), static_cast<unsigned>(length),
                                  HB_MEMORY_MODE_READONLY_MAY_MAKE_WRITABLE,
                                  new Mapping{start, length}, unmap);
}

} // namespace tirelo
