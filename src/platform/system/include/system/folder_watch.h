#pragma once

// Notices changes of some files of a folder with inotify, whether or not the folder exists yet.
// The path is resolved the way the kernel resolves it when the files are opened: symbolic links
// are followed and ".." leaves the folder actually reached, not the one written before it. Every
// folder met on the way is watched for the one name looked up in it, and the folder reached at
// the end for the files, so that the folder appearing, being deleted and made again, a folder
// above it being renamed, or a link on the way being changed or its target made again all re-arm
// the watches on the folder that the next read will read.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/descriptor.h"

namespace tirelo {

class FolderWatch {
  public:
    // Watches the files named `fileNames` in `folder` (made absolute). Throws std::system_error
    // when inotify is unavailable.
    FolderWatch(std::filesystem::path folder, std::vector<std::string> fileNames);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The descriptor to poll for readability.
    int descriptor() const { return fd_.get(); }

    // Reads the pending events without blocking, re-arms the watches when the road to the
    // folder changed, and says whether the files may have changed.
    bool readEvents();

    // True when the data folder itself is watched (it exists).
    bool watchesFolder() const { return folderWatch_.has_value(); }

  private:
    void rearm();
    void removeWatches();

    std::filesystem::path folder_;
    std::vector<std::string> fileNames_;
    Descriptor fd_;
    bool watchOnTheWay(const std::filesystem::path& folder, const std::string& name);

    // Watch descriptor of each folder met on the way to the data folder → the names looked up
    // in it (one folder may be passed more than once, through links or "..").
    std::unordered_map<int, std::vector<std::string>> ancestorWatches_;
    std::optional<int> folderWatch_;
};

} // namespace tirelo
