#pragma once

// A small settings file that people may also edit, in the key-file format:
//
//     # a comment
//     [group]
//     key=value
//
// Several parts of the program (and several instances of it, on other displays) keep their
// own groups and keys in the same file, so a write changes only what its caller set and keeps
// every other group, key and comment as it found them in the file at that moment.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

typedef struct _GKeyFile GKeyFile;

namespace tirelo::desktop {

class SettingsFile {
  public:
    // Larger files are refused unread: a settings file is a few hundred bytes.
    static constexpr std::size_t largestFile = 256 * 1024;

    SettingsFile(); // empty
    ~SettingsFile();
    SettingsFile(SettingsFile&&) noexcept;
    SettingsFile& operator=(SettingsFile&&) noexcept;

    // Reads `path` without ever blocking: only a regular file (or a link to one) of at most
    // `largestFile` bytes in the key-file format. A missing file reads as an empty one; anything
    // else that cannot be read gives the reason.
    static Result<SettingsFile> read(const std::filesystem::path& path);
    // Reads settings from `text`; the reason when it is not in the key-file format.
    static Result<SettingsFile> parse(std::string_view text);

    std::vector<std::string> groups() const;
    std::optional<std::string> value(const std::string& group, const std::string& key) const;
    void set(const std::string& group, const std::string& key, const std::string& value);
    void remove(const std::string& group, const std::string& key);
    // Sets the comment at the top of the file when it has none.
    void setDefaultComment(const std::string& comment);

    // The file's text: what was read, with the changes made.
    std::string text() const;

  private:
    struct KeyFileFree {
        void operator()(GKeyFile* file) const;
    };
    std::unique_ptr<GKeyFile, KeyFileFree> keys_;
};

// Changes the settings file at `path` with `edit`: reads it again as it is now (so what another
// part or instance wrote meanwhile is kept), applies `edit`, and replaces the file atomically,
// making its folder when missing. A link is written through to the file it points to. Writers
// in other processes wait for each other. A file that cannot be read is left untouched, and the
// reason is given.
Status updateSettingsFile(const std::filesystem::path& path,
                          const std::function<void(SettingsFile&)>& edit);

// `path` with its symbolic links followed, also when the last one points to no file yet.
std::filesystem::path resolveLinks(const std::filesystem::path& path);

} // namespace tirelo::desktop
