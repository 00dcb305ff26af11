/*
 * Gives a test its own scratch folder on disk and small helpers to fill it and look at what is in
 * it. The folder lives exactly as long as its object: the constructor makes it and the destructor
 * deletes the whole tree, so paths taken from it must not be used afterwards. The free functions
 * take a path of any origin and keep no link to the folder.
 */
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tirelo::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tirelo-test-XXXXXX").string();
        // mkdtemp() replaces the trailing X's inside the string it is given, so `pattern` must be
        // writable and holds the real name only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        // The overload that takes an error code reports a failed removal there instead of
        // throwing, which a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // With a copy, two objects would own one folder and the first to go would delete it under the
    // other. Declaring these also leaves the class without a move.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void write(std::string_view name, std::string_view bytes) const {
        // `name` may hold folders of its own: "target/widget.json" makes "target" first.
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void copy(const std::filesystem::path& from, std::string_view name) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::filesystem::copy_file(from, path_ / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

  private:
    std::filesystem::path path_;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, just as an empty file does.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::vector<std::byte> readBytes(const std::filesystem::path& path) {
    const std::string text = readText(path);
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return {first, first + text.size()};
}

// The names of the entries of `folder`, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no set order; sorting lets tests compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

inline const std::filesystem::path& fixtures() {
    static const std::filesystem::path path = TIRELO_FIXTURES;
    return path;
}

} // namespace tirelo::testing
