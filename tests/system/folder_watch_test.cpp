// The folder watch follows the folder that a read of the path reaches, through symbolic links
// and "..", and keeps following it when a link or its target changes.

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "system/folder_watch.h"

namespace tirelo {
namespace {

// Waits up to two seconds for events and says whether they may have changed the files.
bool reportsAChange(FolderWatch& watch) {
    pollfd ready{watch.descriptor(), POLLIN, 0};
    return ::poll(&ready, 1, 2000) == 1 && watch.readEvents();
}

class FolderWatchThroughLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "target");
        std::filesystem::create_symlink(root / "target", root / "link");
    }
    testing::TempFolder root;
};

TEST_F(FolderWatchThroughLinks, FollowsALinkedFolderDeletedAndMadeAgain) {
    FolderWatch watch(root / "link", {"widget.json"});
    root.write("target/widget.json", "{}");
    ASSERT_TRUE(reportsAChange(watch));

    std::filesystem::remove_all(root / "target");
    EXPECT_TRUE(reportsAChange(watch));
    std::filesystem::create_directory(root / "target");
    EXPECT_TRUE(reportsAChange(watch)) << "the target made again was not noticed";
    root.write("target/widget.json", "{}");
    EXPECT_TRUE(reportsAChange(watch)) << "the files of the new target are not watched";
}

TEST_F(FolderWatchThroughLinks, FollowsALinkPointedElsewhere) {
    FolderWatch watch(root / "link", {"widget.json"});
    std::filesystem::create_directory(root / "other");
    // Replaced by rename, as `ln -sfn` does.
    std::filesystem::create_symlink("other", root / "link.new");
    std::filesystem::rename(root / "link.new", root / "link");
    EXPECT_TRUE(reportsAChange(watch));
    root.write("other/widget.json", "{}");
    EXPECT_TRUE(reportsAChange(watch)) << "the link's new target is not watched";
}

// "link/../b" is the folder b beside the link's target, not the b beside the link.
TEST_F(FolderWatchThroughLinks, ResolvesDotDotAfterALinkPhysically) {
    std::filesystem::create_directories(root / "elsewhere" / "a");
    std::filesystem::create_directories(root / "elsewhere" / "b");
    std::filesystem::create_directories(root / "b");
    std::filesystem::create_symlink(root / "elsewhere" / "a", root / "to-a");

    FolderWatch watch(root / "to-a" / ".." / "b", {"widget.json"});
    ASSERT_TRUE(watch.watchesFolder());
    root.write("elsewhere/b/widget.json", "{}");
    EXPECT_TRUE(reportsAChange(watch)) << "the folder the read uses is not watched";

    // A relative link whose target holds ".." itself, and a chain of two links.
    std::filesystem::create_symlink("elsewhere/a/../a", root / "relative");
    std::filesystem::create_symlink("relative", root / "chain");
    FolderWatch chained(root / "chain" / ".." / "b", {"widget.json"});
    root.write("elsewhere/b/widget.json", "{ }");
    EXPECT_TRUE(reportsAChange(chained));
}

TEST_F(FolderWatchThroughLinks, StopsAtALinkLoopAndFollowsItWhenMended) {
    std::filesystem::create_symlink("loop", root / "loop");
    FolderWatch watch(root / "loop", {"widget.json"});
    EXPECT_FALSE(watch.watchesFolder());
    std::filesystem::remove(root / "loop");
    EXPECT_TRUE(reportsAChange(watch));
    std::filesystem::create_symlink("target", root / "loop");
    EXPECT_TRUE(reportsAChange(watch));
    EXPECT_TRUE(watch.watchesFolder());
    root.write("target/widget.json", "{}");
    EXPECT_TRUE(reportsAChange(watch));
}

} // namespace
} // namespace tirelo
