/*
 * Locates the data folder and reads the snapshot and the mascot from it. DataFolder picks between
 * an explicit folder and the home-based one, and the two loaders pass its paths to the
 * size-limited reader, then to their decoder. Failures and exceptions alike end as an absent
 * value.
 */
#include "timeline/data_files.h"

#include <string>
#include <variant>

#include "model/widget_data_json.h"
#include "system/regular_file.h"
#include "timeline/home_directory.h"

namespace tirelo {
std::filesystem::path dataFolderUnder(std::string home) {
    // Strips trailing slashes: "/Users/a//" becomes "/Users/a", and "/" becomes empty, which still
    // gives "/Library/..." below. An empty home therefore also yields an absolute path.
    while (!home.empty() && home.back() == '/') {
        home.pop_back();
    }
    return home + "/Library/Application Support/Tirelo";
}

std::filesystem::path dataFolderURL() {
    return dataFolderUnder(homeDirectory());
}
std::filesystem::path widgetDataURL() {
    return dataFolderURL() / snapshotFileName;
}
std::filesystem::path mascotURL() {
    return dataFolderURL() / mascotFileName;
}

DataFolder DataFolder::at(std::filesystem::path folder) {
    DataFolder result;
    result.explicitFolder_ = std::move(folder);
    return result;
}

std::filesystem::path DataFolder::folder() const {
    // The home folder is not stored, so a changed home directory is picked up by the next call.
    return explicitFolder_ ? *explicitFolder_ : dataFolderURL();
}

std::filesystem::path DataFolder::widgetDataFile() const {
    return explicitFolder_ ? *explicitFolder_ / snapshotFileName : widgetDataURL();
}

std::filesystem::path DataFolder::mascotFile() const {
    return explicitFolder_ ? *explicitFolder_ / mascotFileName : mascotURL();
}

std::optional<WidgetData> loadWidgetData(const DataFolder& folder) {
    try {
        Result<std::vector<std::byte>> read =
            readRegularFile(folder.widgetDataFile(), maxSnapshotFileBytes);
        if (!read) {
            return std::nullopt;
        }
        // The span only borrows the bytes, so `read` has to outlive the decoding.
        DecodeResult decoded = decodeWidgetData(std::span<const std::byte>(*read));
        if (decoded) {
            return std::move(decoded).value();
        }
    } catch (...) {
        // Absent on any failure, including running out of memory while building paths.
    }
    return std::nullopt;
}

SharedPicture loadMascot(const DataFolder& folder) {
    try {
        Result<std::vector<std::byte>> read =
            readRegularFile(folder.mascotFile(), maxMascotFileBytes);
        if (read) {
            return Picture::decodePng(*read);
        }
    } catch (...) {
    }
    return nullptr;
}

} // namespace tirelo
