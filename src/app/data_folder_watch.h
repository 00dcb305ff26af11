#pragma once

// Notices changes of the data files with inotify, whether or not the data folder exists yet.
// The folder itself is watched for its two files; every existing folder above it is watched for
// the one name on the way down, so that the folder appearing, being deleted and made again, or
// a folder above it being renamed all re-arm the watches on the new folder.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace tirelo {

class DataFolderWatch {
  public:
    // Watches `folder` (made absolute). Throws std::system_error when inotify is unavailable.
    explicit DataFolderWatch(std::filesystem::path folder);
    ~DataFolderWatch();
    DataFolderWatch(const DataFolderWatch&) = delete;
    DataFolderWatch& operator=(const DataFolderWatch&) = delete;

    // The descriptor to poll for readability.
    int descriptor() const { return fd_; }

    // Reads the pending events without blocking, re-arms the watches when the road to the
    // folder changed, and says whether the data files may have changed.
    bool readEvents();

    // True when the data folder itself is watched (it exists).
    bool watchesFolder() const { return folderWatch_.has_value(); }

  private:
    void rearm();
    void removeWatches();

    std::filesystem::path folder_;
    int fd_ = -1;
    // Watch descriptor of each folder above the data folder → the name that leads down.
    std::unordered_map<int, std::string> ancestorWatches_;
    std::optional<int> folderWatch_;
};

} // namespace tirelo
