#include "system/folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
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

FolderWatch::FolderWatch(std::filesystem::path folder, std::vector<std::string> fileNames)
    : fileNames_(std::move(fileNames)) {
    // Not normalised: "link/.." is not the folder holding "link" when "link" leads elsewhere.
    folder_ = std::filesystem::absolute(folder);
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

bool FolderWatch::watchOnTheWay(const std::filesystem::path& folder, const std::string& name) {
    const int watch = ::inotify_add_watch(fd_.get(), folder.c_str(), ancestorMask);
    if (watch < 0) {
        return false;
    }
    ancestorWatches_[watch].push_back(name);
    return true;
}

void FolderWatch::rearm() {
    removeWatches();
    // Resolve the path one name at a time from the root, as the kernel does: `current` is always
    // a folder reached without links, so ".." is simply its parent. Each folder is watched
    // before the name is looked up in it, so a change in between is seen either by the watch or
    // by the look-up that follows. When the road stops (a missing name, a file, a link loop or
    // a folder that cannot be watched), the watches so far bring us back when it changes.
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
        if (!watchOnTheWay(current, name)) {
            return; // cannot watch further down; a later event or reload brings us back
        }
        const std::filesystem::path next = current / name;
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
    const int watch = ::inotify_add_watch(fd_.get(), current.c_str(), folderMask);
    if (watch >= 0) {
        // The folder may also have been passed on the way (as in "a/b/.."): its watch then
        // reports both kinds of events, the folder's mask including the way's.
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
                continue;
            }
            if (folderWatch_ && event->wd == *folderWatch_) {
                if (event->mask & selfGone) {
                    changed = roadChanged = true;
                } else if (std::find(fileNames_.begin(), fileNames_.end(), name) !=
                           fileNames_.end()) {
                    changed = true;
                }
            }
            if (const auto found = ancestorWatches_.find(event->wd);
                found != ancestorWatches_.end()) {
                const auto& names = found->second;
                if ((event->mask & selfGone) ||
                    std::find(names.begin(), names.end(), name) != names.end()) {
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
