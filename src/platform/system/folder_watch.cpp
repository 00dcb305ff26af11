#include "platform/system/folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace tirelo {
namespace {

// The folder itself: its two files made, written (in place or closed after writing), renamed
// in or out, removed, or their permissions changed; and the folder going away.
constexpr std::uint32_t folderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;
// A folder above it: the next folder down appearing, disappearing or being renamed.
constexpr std::uint32_t ancestorMask = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t selfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

bool isFolder(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

FolderWatch::FolderWatch(std::filesystem::path folder, std::vector<std::string> fileNames)
    : fileNames_(std::move(fileNames)) {
    std::string text = std::filesystem::absolute(folder).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back(); // "a/b/" names the folder b
    }
    folder_ = text;
    fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) {
        throw std::system_error(errno, std::generic_category(), "cannot watch the folder");
    }
    rearm();
}

FolderWatch::~FolderWatch() = default;

void FolderWatch::removeWatches() {
    for (const auto& [watch, name] : ancestorWatches_) {
        ::inotify_rm_watch(fd_.get(), watch);
    }
    ancestorWatches_.clear();
    if (folderWatch_) {
        ::inotify_rm_watch(fd_.get(), *folderWatch_);
        folderWatch_.reset();
    }
}

void FolderWatch::rearm() {
    removeWatches();
    // Walk down from the root; each folder is watched before the next one is looked for, so a
    // folder made in between is seen either by its parent's watch or by the look that follows.
    std::filesystem::path current = folder_.root_path();
    const std::filesystem::path below = folder_.relative_path();
    for (auto part = below.begin(); part != below.end(); ++part) {
        const int watch = ::inotify_add_watch(fd_.get(), current.c_str(), ancestorMask);
        if (watch < 0) {
            return; // cannot watch further down; a later event or reload brings us back
        }
        ancestorWatches_[watch] = part->string();
        current /= *part;
        if (!isFolder(current)) {
            return;
        }
    }
    const int watch = ::inotify_add_watch(fd_.get(), folder_.c_str(), folderMask);
    if (watch >= 0) {
        // The same folder may also be an ancestor's entry only through a symlink; the folder's
        // own watch wins.
        ancestorWatches_.erase(watch);
        folderWatch_ = watch;
    }
}

bool FolderWatch::readEvents() {
    alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
    bool changed = false;
    bool roadChanged = false;
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // EAGAIN: all read
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += sizeof(inotify_event) + event->len;
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : "";
            if (event->mask & IN_Q_OVERFLOW) {
                changed = roadChanged = true;
            } else if (folderWatch_ && event->wd == *folderWatch_) {
                if (event->mask & selfGone) {
                    changed = roadChanged = true;
                } else if (std::find(fileNames_.begin(), fileNames_.end(), name) !=
                           fileNames_.end()) {
                    changed = true;
                }
            } else if (const auto found = ancestorWatches_.find(event->wd);
                       found != ancestorWatches_.end()) {
                if ((event->mask & selfGone) || name == found->second) {
                    changed = roadChanged = true;
                }
            }
            // Events of watches removed by an earlier re-arm are stale and ignored.
        }
    }
    if (roadChanged) {
        rearm();
    }
    return changed;
}

} // namespace tirelo
