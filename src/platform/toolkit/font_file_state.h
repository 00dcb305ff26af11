#pragma once

// What the process knows of the font files it has opened: which file each was when it was
// opened, to notice one written over or replaced since, and where each is mapped, to name the
// file whose pages vanish under a read (a file cut short faults with SIGBUS there).

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace tirelo {

// Which file a path leads to, and the size and modification time it had: a file replaced
// (another inode) or written over in place (another size or time) compares unequal.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    // The file at `path` now; nullopt when it cannot be looked at.
    static std::optional<FileIdentity> of(const std::filesystem::path& path);
    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
    }
};

// The bytes of a face's file, from `start`, are those of `path`, until forgotten. Paths are kept
// up to 511 bytes, for the first 64 mappings alive at once.
void rememberMapping(const void* start, std::size_t length, const std::filesystem::path& path);
void forgetMapping(const void* start);

} // namespace tirelo
