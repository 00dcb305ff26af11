#pragma once

// Where the host application publishes its figures, and reading them. Every failure gives an
// absent value; nothing here throws, logs, writes or caches.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "model/widget_data.h"
#include "model/widget_data_json.h"
#include "toolkit/picture.h"

namespace tirelo {

// Largest snapshot and mascot files we read; larger ones count as absent.
inline constexpr std::size_t maxSnapshotFileBytes = maxSnapshotBytes;
inline constexpr std::size_t maxMascotFileBytes = std::size_t{64} << 20;

inline constexpr const char* snapshotFileName = "widget.json";
inline constexpr const char* mascotFileName = "widget-mascotte.png";

// HOME/Library/Application Support/Tirelo, with HOME resolved afresh on every call.
std::filesystem::path dataFolderURL();
// HOME/Library/Application Support/Tirelo for a given HOME, joined with single slashes.
std::filesystem::path dataFolderUnder(std::string home);
// dataFolderURL()/widget.json and dataFolderURL()/widget-mascotte.png.
std::filesystem::path widgetDataURL();
std::filesystem::path mascotURL();

// The folder the loaders read: by default the user's data folder (resolved on each use), or an
// explicit folder for tests and previews.
class DataFolder {
  public:
    DataFolder() = default; // the user's data folder
    static DataFolder home() { return {}; }
    static DataFolder at(std::filesystem::path folder);

    bool isHome() const { return !explicitFolder_.has_value(); }
    std::filesystem::path folder() const;
    std::filesystem::path widgetDataFile() const;
    std::filesystem::path mascotFile() const;

  private:
    std::optional<std::filesystem::path> explicitFolder_;
};

// The decoded snapshot, or nullopt when the file is missing, not a regular file, too large,
// unreadable or not a valid snapshot.
std::optional<WidgetData> loadWidgetData(const DataFolder& folder = DataFolder::home());

// The mascot picture, or nullptr when the file is missing, not a regular file, too large,
// unreadable or not a PNG we can decode.
SharedPicture loadMascot(const DataFolder& folder = DataFolder::home());

} // namespace tirelo
