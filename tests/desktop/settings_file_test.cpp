// The settings file as people and other programs leave it: whatever stands in its place, it is
// read without blocking, and a write loses nothing that was there.

#include "desktop/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "support/temp_folder.h"

namespace tirelo::desktop {
namespace {

using testing::readText;
using testing::TempFolder;

// Holds what a careless rewrite would lose: comments, a localised key, a blank line, and keys and
// a group the test never sets.
const std::string othersFile = "# Written by hand: keep me\n"
                               "[budget]\n"
                               "# where it was\n"
                               "x=12\n"
                               "y=34\n"
                               "shown=true\n"
                               "\n"
                               "[gallery]\n"
                               "Name[fr]=Galerie\n"
                               "size=large\n";

TEST(SettingsFile, AWriteChangesOnlyItsKeysAndKeepsEverythingElse) {
    TempFolder folder;
    folder.write("settings.ini", othersFile);
    ASSERT_TRUE(updateSettingsFile(folder / "settings.ini", [](SettingsFile& settings) {
        settings.set("budget", "x", "50");
        settings.set("a-venir", "monitor", "DP-1");
    }));
    const std::string text = readText(folder / "settings.ini");
    // The pieces are matched as unbroken runs of text, so x must change in place, still under its
    // comment and before y. Spacing between groups is left open.
    for (const char* kept :
         {"# Written by hand: keep me\n", "# where it was\nx=50\ny=34\n", "shown=true\n",
          "[gallery]\nName[fr]=Galerie\nsize=large\n", "[a-venir]\nmonitor=DP-1\n"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in:\n" << text;
    }
}

TEST(SettingsFile, HostileFilesAreReadWithoutBlockingAndNeverOverwritten) {
    TempFolder folder;
    folder.write("elsewhere/real.ini", "");
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reasonHas;
    };
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a plain
    // open and read would hang on these. The large file needs no real data: it is created empty,
    // then stretched to 10 << 20 = 10485760 bytes. The last case has a key before any group
    // header.
    const Case cases[] = {
        {"a FIFO", [](const auto& path) { ::mkfifo(path.c_str(), 0600); }, "not a regular file"},
        {"a folder", [](const auto& path) { std::filesystem::create_directory(path); },
         "not a regular file"},
        {"a link to a device",
         [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "not a regular file"},
        {"a link in a loop", [](const auto& path) { std::filesystem::create_symlink(path, path); },
         "symbolic links"},
        {"ten megabytes",
         [](const auto& path) {
             std::ofstream(path).close();
             std::filesystem::resize_file(path, 10 << 20);
         },
         "larger than"},
        {"not in the key-file format", [](const auto& path) { std::ofstream(path) << "x=1\n"; },
         "group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / (std::string(c.name) + ".ini");
        c.make(path);
        const Result<SettingsFile> read = SettingsFile::read(path);
        ASSERT_FALSE(read);
        EXPECT_NE(read.reason().find(c.reasonHas), std::string::npos) << read.reason();

        // lstat describes the link itself, so it also works for the loop, which stat could not
        // resolve. An unchanged inode shows that no new file was renamed over the path.
        struct stat before {};
        ::lstat(path.c_str(), &before);
        const Status written =
            updateSettingsFile(path, [](SettingsFile& settings) { settings.set("a", "b", "c"); });
        EXPECT_FALSE(written);
        struct stat after {};
        ::lstat(path.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << "left as it was";
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST(SettingsFile, AWriteGoesThroughLinksToTheirTarget) {
    TempFolder folder;
    folder.write("dotfiles/settings.ini", othersFile);
    std::filesystem::create_directories(folder / "config");
    // A relative target is resolved from the folder holding the link, here config, hence the
    // leading "..".
    std::filesystem::create_symlink("../dotfiles/settings.ini", folder / "config/settings.ini");
    // A link to a file not made yet is made as that file.
    std::filesystem::create_symlink(folder / "dotfiles/new.ini", folder / "config/new.ini");
    for (const char* name : {"settings.ini", "new.ini"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(updateSettingsFile(folder / "config" / name, [](SettingsFile& settings) {
            settings.set("reste-a-vivre", "x", "7");
        }));
        // Renaming a finished temporary file onto the link's own path would turn the link into a
        // regular file and leave the target stale, so both ends are checked.
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "config" / name));
        EXPECT_NE(readText(folder / "dotfiles" / name).find("[reste-a-vivre]\nx=7\n"),
                  std::string::npos);
    }
    EXPECT_NE(readText(folder / "dotfiles/settings.ini").find("# where it was"), std::string::npos);
}

TEST(SettingsFile, WritersInParallelLoseNoneOfEachOthersKeys) {
    TempFolder folder;
    // Nothing here creates the config folder, so the first writers also race to make it.
    const auto path = folder / "config/settings.ini";
    constexpr int writers = 3;
    constexpr int writes = 10;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // The writer number is captured by value because the loop changes it while threads run.
        // The rest can be captured by reference, since the threads are joined before it goes out
        // of scope.
        threads.emplace_back([&, w] {
            for (int i = 0; i < writes; ++i) {
                // An update reads, changes and writes back the whole file. If two writers could
                // start from the same text, the later write would drop the earlier one's key, and
                // the final count would fall below 3 × 10 = 30.
                EXPECT_TRUE(updateSettingsFile(path, [&](SettingsFile& settings) {
                    settings.set("writer" + std::to_string(w), "key" + std::to_string(i), "1");
                }));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const Result<SettingsFile> read = SettingsFile::read(path);
    ASSERT_TRUE(read);
    int found = 0;
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < writes; ++i) {
            found += read->value("writer" + std::to_string(w), "key" + std::to_string(i)) ? 1 : 0;
        }
    }
    EXPECT_EQ(found, writers * writes);
}

TEST(SettingsFile, MissingFileIsEmptyAndAFolderInTheWayIsTheReason) {
    TempFolder folder;
    const Result<SettingsFile> missing = SettingsFile::read(folder / "none.ini");
    // No file counts as success with no groups, so a first run needs no special case.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->groups().empty());
    folder.write("taken", "a file, not a folder");
    // The parent path is a regular file, so the settings file cannot be created there, and the
    // update must return a failure even though the callback changes nothing.
    EXPECT_FALSE(updateSettingsFile(folder / "taken/settings.ini", [](SettingsFile&) {}));
}

} // namespace
} // namespace tirelo::desktop
