/*
 * Runs the atomic file writer on temporary folders: each test seeds one, writes budget.png once,
 * then compares the full listing, so a stray file fails it as much as a missing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "timeline/temp_folder.h"

namespace tirelo {
namespace {

using testing::namesIn;

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
    testing::TempFolder out;
    out.write("budget.png", "old");
    EXPECT_EQ(writeFileAtomically(out / "budget.png", "new"), std::nullopt);
    EXPECT_EQ(testing::readText(out / "budget.png"), "new");
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{"budget.png"});
}

// What a writer killed before its rename leaves goes once it is old enough; anything else that
// looks alike stays.
TEST(WriteFileAtomically, RemovesTheTemporaryFilesOfKilledWriters) {
    testing::TempFolder out;
    const auto longAgo =
        std::filesystem::file_time_type::clock::now() - abandonedAfter - std::chrono::minutes(1);
    // Only the first name should go. Each of the others misses one condition: age, a six-character
    // ending (toolong7 has eight), the target's own name, or the leading dot.
    for (const char* name : {".budget.png.Ab3xYz", ".budget.png.fresh1", ".budget.png.toolong7",
                             ".a-venir.png.Ab3xYz", "budget.png.Ab3xYz"}) {
        out.write(name, "left over");
        if (std::string(name) != ".budget.png.fresh1") {
            std::filesystem::last_write_time(out / name, longAgo);
        }
    }
    // Old enough and with a six-letter ending, so only being a folder keeps this one.
    std::filesystem::create_directory(out / ".budget.png.folder");
    std::filesystem::last_write_time(out / ".budget.png.folder", longAgo);

    ASSERT_EQ(writeFileAtomically(out / "budget.png", "picture"), std::nullopt);
    EXPECT_EQ(
        namesIn(out.path()),
        (std::vector<std::string>{".a-venir.png.Ab3xYz", ".budget.png.folder", ".budget.png.fresh1",
                                  ".budget.png.toolong7", "budget.png", "budget.png.Ab3xYz"}));
}

} // namespace
} // namespace tirelo
