#pragma once

// Notices changes of some files of a folder with inotify, whether or not the folder exists yet.
// The folder itself is watched for the files; every existing folder above it is watched for
// the one name on the way down, so that the folder appearing, being deleted and made again, or
// a folder above it being renamed all re-arm the watches on the new folder.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system/descriptor.h"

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
    // Watch descriptor of each folder above the data folder → the name that leads down.
    std::unordered_map<int, std::string> ancestorWatches_;
    std::optional<int> folderWatch_;
};

} // namespace tirelo
