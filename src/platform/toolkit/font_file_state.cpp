/*
 * Takes a file's identity from stat, and keeps a fixed table of mapped address ranges with the
 * path behind each. Writers take a mutex to add or clear a slot, while fontFileAt() scans the same
 * slots through their atomic starts alone. A slot with a null start is free and can be used again.
 */
#include "font_file_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

// A slot is taken by publishing its start last, and read without a lock: a signal handler
// cannot take one.
struct Mapping {
    std::atomic<const char*> start{nullptr};
    std::size_t length = 0;
    char path[512] = {};
};
std::array<Mapping, 64> mappings;

std::mutex& mappingsMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

void rememberMapping(const void* start, std::size_t length, const std::filesystem::path& path) {
    const std::lock_guard lock(mappingsMutex());
    for (Mapping& slot : mappings) {
        if (slot.start.load() == nullptr) {
            // Length and path are filled in while the start is still null, so a lookup skips the
            // slot until the store below. With all slots taken, the mapping goes unrecorded.
            slot.length = length;
            const std::string& name = path.native();
            const std::size_t kept = std::min(name.size(), sizeof slot.path - 1);
            std::memcpy(slot.path, name.data(), kept);
            slot.path[kept] = '\0';
            slot.start.store(static_cast<const char*>(start));
            return;
        }
    }
}

void forgetMapping(const void* start) {
    const std::lock_guard lock(mappingsMutex());
    for (Mapping& slot : mappings) {
        if (slot.start.load() == start) {
            slot.start.store(nullptr);
            return;
        }
    }
}

const char* fontFileAt(const void* address) {
    const auto* at = static_cast<const char*>(address);
    for (const Mapping& slot : mappings) {
        const char* start = slot.start.load();
        // The end is exclusive: with a length of 100, start + 99 matches and start + 100 does not.
        if (start != nullptr && at >= start && at < start + slot.length) {
            return slot.path;
        }
    }
    return nullptr;
}

} // namespace tirelo
