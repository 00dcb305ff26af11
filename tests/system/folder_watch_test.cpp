// The folder watch follows the folder that a read of the path reaches, through symbolic links
// and "..", and keeps following it when a link or its target changes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/polling.h"
#include "support/temp_folder.h"
#include "system/folder_watch.h"

namespace tirelo {
namespace {

FolderWatch watchOf(const std::filesystem::path& folder) {
    Result<FolderWatch> watch = FolderWatch::make(folder, {"widget.json"});
    EXPECT_TRUE(watch) << watch.reason();
    return std::move(watch).value();
}

// Waits up to two seconds for events and says what they changed, after reading every event
// that follows within 50 ms, so that what one step caused is not seen by the next. Events keep
// coming from other processes' files on the way (a file touched in the temporary folder): the
// reading stops after ten seconds all the same.
FolderChange changeSeen(FolderWatch& watch) {
    pollfd ready{watch.descriptor(), POLLIN, 0};
    FolderChange seen = FolderChange::none;
    const auto end =
        std::chrono::steady_clock::now() + testing::stretched(std::chrono::seconds(10));
    for (int wait = 2000; std::chrono::steady_clock::now() < end && ::poll(&ready, 1, wait) == 1;
         wait = 50) {
        const FolderChange change = watch.readEvents();
        seen = change == FolderChange::none ? seen : change;
    }
    return seen;
}

bool reportsAChange(FolderWatch& watch) {
    return changeSeen(watch) != FolderChange::none;
}

// The names carried by the events waiting on the watch's descriptor, read (and so taken) past
// the watch. Other processes may add events of their own, for the folders on the way.
std::vector<std::string> namesWaiting(const FolderWatch& watch) {
    std::vector<std::string> names;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (ssize_t got; (got = ::read(watch.descriptor(), buffer.data(), buffer.size())) > 0;) {
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += sizeof(inotify_event) + event->len;
            names.emplace_back(event->len > 0 ? event->name : "");
        }
    }
    return names;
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
    FolderWatch watch = watchOf(root / "link");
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
    FolderWatch watch = watchOf(root / "link");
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

    FolderWatch watch = watchOf(root / "to-a" / ".." / "b");
    ASSERT_TRUE(watch.watchesFolder());
    root.write("elsewhere/b/widget.json", "{}");
    EXPECT_TRUE(reportsAChange(watch)) << "the folder the read uses is not watched";

    // A relative link whose target holds ".." itself, and a chain of two links.
    std::filesystem::create_symlink("elsewhere/a/../a", root / "relative");
    std::filesystem::create_symlink("relative", root / "chain");
    FolderWatch chained = watchOf(root / "chain" / ".." / "b");
    root.write("elsewhere/b/widget.json", "{ }");
    EXPECT_TRUE(reportsAChange(chained));
}

TEST_F(FolderWatchThroughLinks, StopsAtALinkLoopAndFollowsItWhenMended) {
    std::filesystem::create_symlink("loop", root / "loop");
    FolderWatch watch = watchOf(root / "loop");
    EXPECT_FALSE(watch.watchesFolder());
    std::filesystem::remove(root / "loop");
    EXPECT_TRUE(reportsAChange(watch));
    std::filesystem::create_symlink("target", root / "loop");
    EXPECT_TRUE(reportsAChange(watch));
    EXPECT_TRUE(watch.watchesFolder());
    root.write("target/widget.json", "{}");
    EXPECT_TRUE(reportsAChange(watch));
}

// A file renamed into place or closed after writing is complete at once; one still open for
// writing is not, until it is closed.
TEST_F(FolderWatchThroughLinks, TellsACompleteFileFromOneStillBeingWritten) {
    FolderWatch watch = watchOf(root / "target");
    root.write("target/.widget.json.new", "{}");
    std::filesystem::rename(root / "target" / ".widget.json.new", root / "target" / "widget.json");
    EXPECT_EQ(changeSeen(watch), FolderChange::complete);

    {
        std::ofstream writing(root / "target" / "widget.json", std::ios::trunc);
        writing << "{\"partial\":" << std::flush;
        EXPECT_EQ(changeSeen(watch), FolderChange::writing);
    }
    EXPECT_EQ(changeSeen(watch), FolderChange::complete);
}

TEST_F(FolderWatchThroughLinks, ReportsTheFolderMadeReadableAgain) {
    FolderWatch watch = watchOf(root / "link");
    std::filesystem::permissions(root / "target", std::filesystem::perms::none);
    EXPECT_EQ(changeSeen(watch), FolderChange::complete);
    std::filesystem::permissions(root / "target", std::filesystem::perms::owner_all);
    EXPECT_EQ(changeSeen(watch), FolderChange::complete) << "the repair was not noticed";
}

// What must not wake the watch: other files of the folder changing, and files coming and going
// beside the folders on the way (the home folder's own files, for the default data folder).
TEST_F(FolderWatchThroughLinks, SleepsThroughChangesBesideTheWatchedFiles) {
    std::filesystem::create_directories(root / "home" / "data");
    FolderWatch watch = watchOf(root / "home" / "data");
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "home/file-" + std::to_string(i);
        root.write(name, "x");
        std::filesystem::remove(root / name);
    }
    std::filesystem::create_directory(root / "home" / "other");
    // Waking is checked by the events' names, not by a quiet descriptor: a file touched beside
    // a folder on the way, by any process, wakes it too (see folder_watch.h).
    EXPECT_THAT(namesWaiting(watch), ::testing::Each(::testing::Not(::testing::AnyOf(
                                         ::testing::StartsWith("file-"), ::testing::Eq("other")))))
        << "woken by files beside the data folder";
    root.write("home/data/notes.txt", "x");
    EXPECT_EQ(changeSeen(watch), FolderChange::none);
    root.write("home/data/widget.json", "{}");
    EXPECT_EQ(changeSeen(watch), FolderChange::complete);
    // The data folder renamed away and back is still followed.
    std::filesystem::rename(root / "home" / "data", root / "home" / "away");
    EXPECT_EQ(changeSeen(watch), FolderChange::complete);
    EXPECT_FALSE(watch.watchesFolder());
    std::filesystem::rename(root / "home" / "away", root / "home" / "data");
    EXPECT_EQ(changeSeen(watch), FolderChange::complete);
    EXPECT_TRUE(watch.watchesFolder());
}

} // namespace
} // namespace tirelo
