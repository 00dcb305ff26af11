/*
 * Replaces files in one step: the bytes go to a temporary file beside the target, which is then
 * renamed over it, so a reader opens either the old content or the complete new one. Problems come
 * back as a text, success as an empty optional. writeFileAtomically() expects the folder to exist;
 * prepareOutputFolder() creates it.
 */
#include "app/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace tirelo {
namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// write() may accept only part of the bytes: if it takes 4 of 10, the next turn offers the other
// 6. On failure the reason is left in errno.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                // A write of zero bytes does not set errno, yet the caller reads it.
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The permissions a newly created file would get: mkstemp's 0600 would hide pictures from
// other readers.
mode_t newFileMode() {
    // umask() can be read only by setting it, so the old mask is put back at once. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// mkstemp's six random letters and digits.
bool isTemporarySuffix(std::string_view suffix) {
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(),
                                             [](unsigned char c) { return std::isalnum(c) != 0; });
}

// A writer killed between creating its temporary file and renaming it leaves ".name.XXXXXX"
// behind. Those of `fileName` old enough that no live writer can still own them are removed.
void removeAbandonedTemporaries(const std::filesystem::path& folder, const std::string& fileName) {
    const std::string prefix = "." + fileName + ".";
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // For "a.png", ".a.png.Ab12Cd" matches and ".a.png.old" does not.
        if (!name.starts_with(prefix) ||
            !isTemporarySuffix(std::string_view(name).substr(prefix.size()))) {
            continue;
        }
        // Kept apart from `error`, so one file that has just vanished does not end the loop.
        std::error_code statusError;
        // Does not follow links, so a symbolic link is never taken for a regular file and stays.
        const auto status = std::filesystem::symlink_status(entry->path(), statusError);
        const auto written = std::filesystem::last_write_time(entry->path(), statusError);
        if (!statusError && std::filesystem::is_regular_file(status) &&
            now - written > abandonedAfter) {
            std::filesystem::remove(entry->path(), statusError);
        }
    }
}

} // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes) {
    try {
        // A bare name such as "a.png" has no parent path.
        const std::filesystem::path folder =
            path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        removeAbandonedTemporaries(folder, path.filename().string());
        // rename() works only within one file system, hence the target's own folder.
        std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
        // mkstemp() writes the chosen name over the X's, so it needs a writable array ending in a
        // null.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');

        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            return errorText(errno);
        }
        const std::string temporary(name.data());
        auto fail = [&](int error) {
            ::unlink(temporary.c_str());
            return std::optional<std::string>(errorText(error));
        };
        if (::fchmod(fd, newFileMode()) != 0 || !writeAll(fd, bytes)) {
            // Saved first, because close() may change errno.
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        // close() can still report a failed write. Checking it before the rename keeps the old
        // file in place.
        if (::close(fd) != 0) {
            return fail(errno);
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            return fail(errno);
        }
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

std::optional<std::string> prepareOutputFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return error.message();
    }
    if (!std::filesystem::is_directory(folder, error)) {
        return std::string("not a folder");
    }
    return std::nullopt;
}

} // namespace tirelo
