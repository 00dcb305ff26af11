/*
 * Reads, edits and writes back key files while keeping their comments and translated keys. A
 * SettingsFile holds one parsed file in memory, and its setters change only that copy.
 * updateSettingsFile() is the path to the disk: it resolves links, prepares the folder, takes the
 * folder's lock, reads, runs the caller's edit and writes the whole text.
 */
#include "desktop/settings_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <variant>

#include "system/atomic_file.h"
#include "system/regular_file.h"

namespace tirelo::desktop {
namespace {

// Comments and translated keys are part of what people wrote: they are kept.
constexpr GKeyFileFlags keepAll =
    static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);

// How long a writer waits for others before it writes anyway: a write takes milliseconds (its
// flush to the disk included), and a folder lock held for longer is not a writer's.
constexpr std::chrono::seconds longestWait{5};

struct Strings {
    gchar** list;
    ~Strings() { g_strfreev(list); }
};

// Holds an advisory lock on a folder while alive, shared by every writer of a file in it.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        const auto end = std::chrono::steady_clock::now() + longestWait;
        // Polls every 10 ms instead of blocking, so that the 5 second limit can end the wait. If
        // the folder did not open, fd_ is negative and there is no wait and no lock.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock() {
        // Closing the descriptor also releases the lock.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

} // namespace

void SettingsFile::KeyFileFree::operator()(GKeyFile* file) const {
    g_key_file_free(file);
}

SettingsFile::SettingsFile() : keys_(g_key_file_new()) {}
SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile&&) noexcept = default;
SettingsFile& SettingsFile::operator=(SettingsFile&&) noexcept = default;

Result<SettingsFile> SettingsFile::parse(std::string_view text) {
    SettingsFile settings;
    GError* error = nullptr;
    if (!g_key_file_load_from_data(settings.keys_.get(), text.data(), text.size(), keepAll,
                                   &error)) {
        std::string reason = error->message;
        g_error_free(error);
        return Failure{reason};
    }
    return settings;
}

Result<SettingsFile> SettingsFile::read(const std::filesystem::path& path) {
    // No file yet (or a link to one not made yet) is an empty file, not a failure.
    std::error_code missing;
    // Only a plain "not there" gives empty settings; when the check itself fails, as in a folder
    // without access, the read below is still tried.
    if (!std::filesystem::exists(path, missing) && !missing) {
        return SettingsFile{};
    }
    Result<std::vector<std::byte>> bytes = readRegularFile(path, largestFile);
    if (!bytes) {
        return bytes.error();
    }
    return parse({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

std::vector<std::string> SettingsFile::groups() const {
    const Strings names{g_key_file_get_groups(keys_.get(), nullptr)};
    std::vector<std::string> groups;
    for (gchar** name = names.list; *name != nullptr; ++name) {
        groups.emplace_back(*name);
    }
    return groups;
}

// A missing group or key gives nullopt, while a key with nothing after its '=' gives an empty
// string.
std::optional<std::string> SettingsFile::value(const std::string& group,
                                               const std::string& key) const {
    gchar* value = g_key_file_get_string(keys_.get(), group.c_str(), key.c_str(), nullptr);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text = value;
    g_free(value);
    return text;
}

void SettingsFile::set(const std::string& group, const std::string& key, const std::string& value) {
    g_key_file_set_string(keys_.get(), group.c_str(), key.c_str(), value.c_str());
}

void SettingsFile::remove(const std::string& group, const std::string& key) {
    g_key_file_remove_key(keys_.get(), group.c_str(), key.c_str(), nullptr);
}

// Only fills an empty place at the top of the file: a comment somebody wrote there stays.
void SettingsFile::setDefaultComment(const std::string& comment) {
    gchar* existing = g_key_file_get_comment(keys_.get(), nullptr, nullptr, nullptr);
    const bool none = existing == nullptr || *existing == '\0';
    g_free(existing);
    if (none) {
        g_key_file_set_comment(keys_.get(), nullptr, nullptr, comment.c_str(), nullptr);
    }
}

std::string SettingsFile::text() const {
    gsize length = 0;
    gchar* data = g_key_file_to_data(keys_.get(), &length, nullptr);
    std::string text(data, length);
    g_free(data);
    return text;
}

std::filesystem::path resolveLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // As many links as the kernel follows before it calls it a loop.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        // symlink_status() looks at the link itself, not its target, so a link to a file not made
        // yet is still followed; a path that does not exist is no link and ends the walk.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) {
            return current;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            return current;
        }
        // A relative target counts from the link's own folder: /a/b/s.conf pointing to ../c/s.conf
        // gives /a/b/../c/s.conf.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

Status updateSettingsFile(const std::filesystem::path& path,
                          const std::function<void(SettingsFile&)>& edit) {
    // The folder to lock and the file to write are those at the end of the links, so writers that
    // reach one file through different links meet at the same lock.
    const std::filesystem::path file = resolveLinks(path);
    if (Status made = prepareOutputFolder(file.parent_path()); !made) {
        return made;
    }
    // Taken before the read and held until after the write, so that two programs editing at once
    // do not both start from the old text and lose one of the changes.
    const FolderLock lock(file.parent_path());
    Result<SettingsFile> settings = SettingsFile::read(file);
    // A file that cannot be read or parsed is neither edited nor overwritten, since writing would
    // drop what it holds.
    if (!settings) {
        return Failure{settings.reason() + ": left as it is"};
    }
    edit(*settings);
    return writeFileAtomically(file, settings->text());
}

} // namespace tirelo::desktop
