#pragma once

// What may stand in the data folder in place of widget.json or widget-mascotte.png: files that
// are not regular files of a sane size, and pictures that are hostile, broken or not PNGs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reliability/road.h"
#include "support/temp_folder.h"
#include "timeline/data_files.h"

namespace tirelo::testing {

struct Hostile {
    const char* name;
    std::function<void(const std::filesystem::path& file)> make;
};

inline void makeSparse(const std::filesystem::path& file, off_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// What may stand in a data file's place. None of them is a regular file of a sane size.
inline const std::vector<Hostile>& hostileFiles() {
    static const std::vector<Hostile> cases = {
        // Opening a FIFO for reading waits for a writer unless told not to.
        {"FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
        {"directory", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
        // An endless device: a reader that trusts it never reaches the end.
        {"symbolic link to /dev/zero",
         [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }},
        {"symbolic link loop",
         [](const std::filesystem::path& f) {
             std::filesystem::create_symlink(f.filename().string() + ".other", f);
             std::filesystem::create_symlink(f.filename(), f.string() + ".other");
         }},
        {"dangling symbolic link",
         [](const std::filesystem::path& f) { std::filesystem::create_symlink("gone", f); }},
        // Two gibibytes that take no room on disk: refused by its size, never read.
        {"2 GiB sparse file",
         [](const std::filesystem::path& f) { makeSparse(f, off_t{2} << 30); }},
    };
    return cases;
}

inline void removeHostile(const std::filesystem::path& file) {
    std::filesystem::remove(
        file); // the link or the empty folder itself, never what a link points at
    std::filesystem::remove(file.string() + ".other");
}

inline void putValidFiles(const TempFolder& folder) {
    folder.copy(snapshotFixture(), snapshotFileName);
    folder.copy(mascotFixture(), mascotFileName);
}

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline std::string bigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

inline std::string chunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + typed + bigEndian32(crc32(typed));
}

// A well-formed PNG header for an 8-bit RGBA image of the given size, with one stored zlib
// block holding a single filtered row of one pixel: what a decoder that trusts the header
// would allocate for is width × height × 4 bytes.
inline std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    std::string header = bigEndian32(width) + bigEndian32(height);
    header += std::string{8, 6, 0, 0, 0};
    const std::string row{0, 1, 2, 3, 4};
    std::string zlib = {
        0x78, 0x01, 0x01, 0x05, 0x00, static_cast<char>(0xFA), static_cast<char>(0xFF)};
    zlib += row;
    zlib += bigEndian32(0x0019000B); // Adler-32 of the row
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", "");
}

struct MascotCase {
    std::string name;
    std::string bytes;
    enum Expect { loads, refused, either } expect;
};

inline std::vector<MascotCase> mascotCases() {
    std::vector<MascotCase> cases;
    const auto addFolder = [&](const std::filesystem::path& folder, MascotCase::Expect expect) {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".png") {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            cases.push_back({folder.filename().string() + "/" + path.filename().string(),
                             readText(path), expect});
        }
    };
    addFolder(fixtures() / "png" / "pngsuite", MascotCase::loads);
    addFolder(fixtures() / "png" / "crashers", MascotCase::either);
    cases.push_back(
        {"100000 x 100000 declared", pngDeclaring(100000, 100000), MascotCase::refused});
    cases.push_back({"one pixel, the same writer", pngDeclaring(1, 1), MascotCase::loads});
    cases.push_back({"GIF named .png", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", MascotCase::refused});
    cases.push_back({"JSON named .png", sampleJson(), MascotCase::refused});
    cases.push_back(
        {"PNG signature alone", std::string("\x89PNG\r\n\x1A\n", 8), MascotCase::refused});
    return cases;
}

} // namespace tirelo::testing
