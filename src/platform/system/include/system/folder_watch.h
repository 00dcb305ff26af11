#pragma once

// Notices changes of some files of a folder with inotify, whether or not the folder exists yet.
// The path is resolved the way the kernel resolves it when the files are opened: symbolic links
// are followed and ".." leaves the folder actually reached, not the one written before it.
//
// Each folder or link met on the way is watched itself, for its removal, its renaming, its
// replacement and a change of its permissions, and never for what happens beside it: making and
// removing thousands of files in the home folder wakes nobody. (inotify reports a change of
// attributes of a folder's entries with the folder's own: a file touched or chmod-ed beside a
// folder on the way makes the descriptor readable, and reads as no change.) Only where the way
// stops at a missing name is the folder holding that name watched for it to appear. The folder
// reached at the end is watched for its files and for its own permissions, so that a folder made
// unreadable and readable again is drawn again.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "system/descriptor.h"

namespace tirelo {

// What a reading of the events found.
enum class FolderChange {
    none,     // nothing that concerns the files
    complete, // a file renamed in or out, closed after writing, removed, its permissions or the
              // road to the folder changed: read the files now
    writing,  // a file is being written (modified, not closed yet): wait for the writer
};

class FolderWatch {
  public:
    // Watches the files named `fileNames` in `folder` (made absolute). Fails when inotify is
    // unavailable.
    static Result<FolderWatch> make(std::filesystem::path folder,
                                    std::vector<std::string> fileNames);
    FolderWatch(FolderWatch&&) noexcept = default;
    FolderWatch& operator=(FolderWatch&&) noexcept = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The descriptor to poll for readability.
    int descriptor() const { return fd_.get(); }

    // Reads the pending events without blocking, re-arms the watches when the road to the
    // folder changed, and says what changed.
    FolderChange readEvents();

    // True when the data folder itself is watched (it exists).
    bool watchesFolder() const { return folderWatch_.has_value(); }

  private:
    FolderWatch(std::filesystem::path folder, std::vector<std::string> fileNames, Descriptor fd);
    void rearm();
    void removeWatches();
    bool watch(const std::filesystem::path& path, std::uint32_t mask);

    std::filesystem::path folder_;
    std::vector<std::string> fileNames_;
    Descriptor fd_;
    // Every watch made on the way to the data folder: a change of any of them re-arms.
    std::vector<int> roadWatches_;
    // Where the way stops at a name missing or out of reach: the watch of the folder holding it.
    std::optional<int> missingWatch_;
    std::string missingName_;
    std::optional<int> folderWatch_;
    // The watched files being written: modified and not closed yet.
    std::vector<std::string> writing_;
};

} // namespace tirelo
