#include "system/folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>

namespace tirelo {
namespace {

// The folder itself: its files made, written (in place or closed after writing), renamed in or
// out, removed, or their permissions changed; its own permissions; and the folder going away.
constexpr std::uint32_t folderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;
// A folder or link on the way: removed, renamed, replaced (its link count drops, an attribute
// change) or its permissions changed. Never the events of its neighbours.
constexpr std::uint32_t roadMask =
    IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_DONT_FOLLOW | IN_MASK_ADD;
// The folder holding a name on the way that is missing or cannot be watched (no permission):
// that name appearing or its permissions changing.
constexpr std::uint32_t missingMask =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR | IN_MASK_ADD;
constexpr std::uint32_t selfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// The kernel's limit on links followed while resolving one path (ELOOP beyond it).
constexpr int mostLinksFollowed = 40;

// The names of `path` after its root, in order, without the empty ones of doubled or trailing
// slashes.
std::deque<std::string> namesOf(const std::filesystem::path& path) {
    std::deque<std::string> names;
    for (const auto& part : path.relative_path()) {
        if (!part.empty()) {
            names.push_back(part.string());
        }
    }
    return names;
}

} // namespace

Result<FolderWatch> FolderWatch::make(std::filesystem::path folder,
                                      std::vector<std::string> fileNames) {
    Descriptor fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) {
        return Failure{"cannot watch the folder: " + errorText(errno)};
    }
    // Not normalised: "link/.." is not the folder holding "link" when "link" leads elsewhere.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) {
        return Failure{"cannot watch the folder: " + error.message()};
    }
    return FolderWatch(std::move(absolute), std::move(fileNames), std::move(fd));
}

FolderWatch::FolderWatch(std::filesystem::path folder, std::vector<std::string> fileNames,
                         Descriptor fd)
    : folder_(std::move(folder)), fileNames_(std::move(fileNames)), fd_(std::move(fd)) {
    rearm();
}

void FolderWatch::removeWatches() {
    std::vector<int> all = roadWatches_;
    if (missingWatch_) {
        all.push_back(*missingWatch_);
    }
    if (folderWatch_) {
        all.push_back(*folderWatch_);
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (const int watch : all) {
        ::inotify_rm_watch(fd_.get(), watch);
    }
    roadWatches_.clear();
    missingWatch_.reset();
    missingName_.clear();
    folderWatch_.reset();
    writing_.clear();
}

bool FolderWatch::watch(const std::filesystem::path& path, std::uint32_t mask) {
    const int watch = ::inotify_add_watch(fd_.get(), path.c_str(), mask);
    if (watch < 0) {
        return false;
    }
    roadWatches_.push_back(watch);
    return true;
}

void FolderWatch::rearm() {
    removeWatches();
    // Resolve the path one name at a time from the root, as the kernel does: `current` is always
    // a folder reached without links, so ".." is simply its parent. Each name is watched before
    // it is looked at, so a change in between is seen either by the watch or by the look that
    // follows. When the road stops (a missing name, a file, a link loop or something that cannot
    // be watched), the watches so far bring us back when it changes.
    std::filesystem::path current = folder_.root_path();
    std::deque<std::string> names = namesOf(folder_);
    int linksFollowed = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            current = current.parent_path();
            continue;
        }
        const std::filesystem::path next = current / name;
        if (!watch(next, roadMask)) {
            // Missing or out of reach: the folder holding it tells when that changes.
            const int holder = ::inotify_add_watch(fd_.get(), current.c_str(), missingMask);
            if (holder >= 0) {
                missingWatch_ = holder;
                missingName_ = name;
            }
            return;
        }
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            return;
        }
        if (S_ISLNK(status.st_mode)) {
            std::error_code error;
            const std::filesystem::path target = std::filesystem::read_symlink(next, error);
            if (error || ++linksFollowed > mostLinksFollowed) {
                return;
            }
            // The link's names come first, from the root or from the link's own folder.
            std::deque<std::string> linkNames = namesOf(target);
            names.insert(names.begin(), linkNames.begin(), linkNames.end());
            if (target.is_absolute()) {
                current = current.root_path();
            }
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            return;
        }
        current = next;
    }
    const int watch = ::inotify_add_watch(fd_.get(), current.c_str(), folderMask | IN_MASK_ADD);
    if (watch >= 0) {
        // The folder may also have been passed on the way (as in "a/b/.."): its watch then
        // reports both kinds of events, the masks added together.
        folderWatch_ = watch;
    }
}

FolderChange FolderWatch::readEvents() {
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
            const std::string name = event->len > 0 ? std::string(event->name) : "";
            if (event->mask & IN_Q_OVERFLOW) {
                changed = roadChanged = true;
                continue;
            }
            const bool onRoad = std::find(roadWatches_.begin(), roadWatches_.end(), event->wd) !=
                                roadWatches_.end();
            if (folderWatch_ && event->wd == *folderWatch_) {
                if (event->mask & selfGone) {
                    changed = roadChanged = true;
                } else if (name.empty() && (event->mask & IN_ATTRIB)) {
                    changed = true; // the folder's own permissions
                } else if (std::find(fileNames_.begin(), fileNames_.end(), name) !=
                           fileNames_.end()) {
                    changed = true;
                    const auto open = std::find(writing_.begin(), writing_.end(), name);
                    if ((event->mask & (IN_MODIFY | IN_CREATE)) && open == writing_.end()) {
                        writing_.push_back(name);
                    } else if ((event->mask &
                                (IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE)) &&
                               open != writing_.end()) {
                        writing_.erase(open);
                    }
                }
            }
            if (onRoad && name.empty() && (event->mask & (roadMask | IN_IGNORED))) {
                changed = roadChanged = true;
            }
            if (missingWatch_ && event->wd == *missingWatch_ && name == missingName_) {
                changed = roadChanged = true;
            }
            // Events of watches removed by an earlier re-arm are stale and ignored.
        }
    }
    if (roadChanged) {
        rearm();
    }
    if (!changed) {
        return FolderChange::none;
    }
    return writing_.empty() ? FolderChange::complete : FolderChange::writing;
}

} // namespace tirelo
