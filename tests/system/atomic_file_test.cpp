#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "system/atomic_file.h"

namespace tirelo {
namespace {

using testing::namesIn;

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
    testing::TempFolder out;
    out.write("budget.png", "old");
    EXPECT_TRUE(writeFileAtomically(out / "budget.png", "new").ok());
    EXPECT_EQ(testing::readText(out / "budget.png"), "new");
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{"budget.png"});
}

// The new file's permissions are what the umask gives any new file, and the umask is left as
// it was.
TEST(WriteFileAtomically, GivesTheNewFileThePermissionsOfTheUmask) {
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    const mode_t previous = ::umask(022);
    for (const Case& c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}}) {
        SCOPED_TRACE(c.umask);
        testing::TempFolder out;
        ::umask(c.umask);
        ASSERT_TRUE(writeFileAtomically(out / "budget.png", "picture").ok());
        EXPECT_EQ(::umask(c.umask), c.umask);
        struct stat status {};
        ASSERT_EQ(::stat((out / "budget.png").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, c.expected);
    }
    ::umask(previous);
}

// A folder in the picture's place stays, and the reason says so.
TEST(WriteFileAtomically, RefusesToReplaceAFolder) {
    testing::TempFolder out;
    std::filesystem::create_directory(out / "budget.png");
    const Status written = writeFileAtomically(out / "budget.png", "picture");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.reason(), "a folder stands in its place");
    EXPECT_TRUE(std::filesystem::is_directory(out / "budget.png"));
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{"budget.png"});
}

// What a writer killed before its rename leaves goes once it is old enough; anything else that
// looks alike stays.
TEST(WriteFileAtomically, RemovesTheTemporaryFilesOfKilledWriters) {
    testing::TempFolder out;
    const auto longAgo =
        std::filesystem::file_time_type::clock::now() - abandonedAfter - std::chrono::minutes(1);
    for (const char* name : {".budget.png.Ab3xYz", ".budget.png.fresh1", ".budget.png.toolong7",
                             ".a-venir.png.Ab3xYz", "budget.png.Ab3xYz"}) {
        out.write(name, "left over");
        if (std::string(name) != ".budget.png.fresh1") {
            std::filesystem::last_write_time(out / name, longAgo);
        }
    }
    std::filesystem::create_directory(out / ".budget.png.folder");
    std::filesystem::last_write_time(out / ".budget.png.folder", longAgo);

    ASSERT_TRUE(writeFileAtomically(out / "budget.png", "picture").ok());
    EXPECT_EQ(
        namesIn(out.path()),
        (std::vector<std::string>{".a-venir.png.Ab3xYz", ".budget.png.folder", ".budget.png.fresh1",
                                  ".budget.png.toolong7", "budget.png", "budget.png.Ab3xYz"}));
}

} // namespace
} // namespace tirelo
