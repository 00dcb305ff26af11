#include "system/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <string>

#include "system/descriptor.h"

namespace tirelo {
namespace {

constexpr std::size_t temporarySuffixLength = 6;

// Six random letters and digits, as mkstemp makes them.
bool isTemporarySuffix(std::string_view suffix) {
    return suffix.size() == temporarySuffixLength &&
           std::all_of(suffix.begin(), suffix.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string randomSuffix() {
    static constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, temporarySuffixLength> noise{};
    if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
        // Without the kernel's randomness, the clock still makes clashes unlikely; O_EXCL
        // catches the rest.
        auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(ticks);
            ticks >>= 5;
        }
    }
    std::string suffix;
    for (const unsigned char byte : noise) {
        suffix += letters[byte % letters.size()];
    }
    return suffix;
}

// A writer killed between creating its temporary file and renaming it leaves ".name.XXXXXX"
// behind. Those of `fileName` (of any file when empty) older than `age` are removed.
void removeTemporaries(const std::filesystem::path& folder, const std::string& fileName,
                       std::filesystem::file_time_type::duration age) {
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::string prefix = fileName.empty() ? "." : "." + fileName + ".";
        const std::size_t suffixAt = name.size() - std::min(name.size(), temporarySuffixLength);
        const bool rightLength = fileName.empty()
                                     ? name.size() > prefix.size() + temporarySuffixLength
                                     : name.size() == prefix.size() + temporarySuffixLength;
        if (!name.starts_with(prefix) || !rightLength || name[suffixAt - 1] != '.' ||
            !isTemporarySuffix(std::string_view(name).substr(suffixAt))) {
            continue;
        }
        std::error_code statusError;
        const auto status = std::filesystem::symlink_status(entry->path(), statusError);
        const auto written = std::filesystem::last_write_time(entry->path(), statusError);
        if (!statusError && std::filesystem::is_regular_file(status) && now - written >= age) {
            std::filesystem::remove(entry->path(), statusError);
        }
    }
}

// A new temporary file beside `path`, made with mode 0666 so that the umask alone decides its
// permissions, as for any file the user's programs make.
Result<std::pair<Descriptor, std::string>> makeTemporary(const std::filesystem::path& folder,
                                                         const std::string& fileName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = (folder / ("." + fileName + "." + randomSuffix())).string();
        Descriptor fd(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd) {
            return std::pair{std::move(fd), std::move(name)};
        }
        if (errno != EEXIST) {
            return Failure{errorText(errno)};
        }
    }
    return Failure{errorText(EEXIST)};
}

} // namespace

Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    try {
        const std::filesystem::path folder =
            path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        const std::string fileName = path.filename().string();
        removeTemporaries(folder, fileName, abandonedAfter);
        auto temporary = makeTemporary(folder, fileName);
        if (!temporary) {
            return temporary.error();
        }
        auto& [fd, name] = *temporary;
        // A structured binding cannot be captured by every compiler we build with.
        const std::string& temporaryName = name;
        auto fail = [&temporaryName](std::string reason) {
            ::unlink(temporaryName.c_str());
            return Status(Failure{std::move(reason)});
        };
        // The bytes reach the disk before the name does, so that after a power cut a reader
        // finds the old picture or the new one, never an empty file.
        if (Status written = writeAll(fd.get(), bytes); !written) {
            return fail(written.reason());
        }
        if (::fsync(fd.get()) != 0) {
            return fail(errorText(errno));
        }
        if (Status closed = fd.close(); !closed) {
            return fail(closed.reason());
        }
        // rename() refuses a folder in the file's place (EISDIR), but a confinement that does
        // not grant the folder may refuse first with "Permission denied": say what is there.
        struct stat target {};
        if (::lstat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            return fail("a folder stands in its place");
        }
        if (::rename(name.c_str(), path.c_str()) != 0) {
            return fail(errorText(errno));
        }
        // The new file is in place: from here on nothing fails. Syncing the folder makes the new
        // name last through a power cut too; where the folder cannot be synced, the rename still
        // happened and readers see the new file.
        if (Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            folderFd) {
            ::fsync(folderFd.get());
        }
        return {};
    } catch (const std::exception& error) {
        return Failure{error.what()};
    }
}

Status prepareOutputFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Failure{error.message()};
    }
    if (!std::filesystem::is_directory(folder, error)) {
        return Failure{"not a folder"};
    }
    return {};
}

} // namespace tirelo
