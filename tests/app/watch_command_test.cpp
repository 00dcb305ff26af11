// `watch` through the real program: changes drawn at once, a data folder that comes and goes,
// clean stops, and an output folder it cannot write.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "model/widget_data_json.h"
#include "support/program.h"
#include "support/temp_folder.h"

namespace tirelo {
namespace {

using testing::BackgroundProgram;
using testing::childrenOf;
using testing::readText;
using testing::TempFolder;
using testing::waitUntil;

// A valid snapshot that draws differently from the fixture: the empty state.
std::string snapshotWithoutData() {
    WidgetData data = WidgetData::sample();
    data.hasData = false;
    return encodeWidgetData(data).value();
}

using testing::namesIn;

std::size_t descriptorsOf(pid_t pid) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++count;
    }
    return count;
}

// A change is drawn 75 ms after the last write, well within a second on a quiet machine. The
// deadline leaves room for a machine busy with other tests (waitUntil stretches it for sanitizer
// builds, whose drawing processes start several times slower): it catches a change that is never
// drawn, while the speed itself is the debounce's, not something a test can time reliably.
constexpr std::chrono::milliseconds changeDeadline{3000};
constexpr std::chrono::milliseconds firstPictureDeadline{10000};
// SIGTERM ends watch at once whatever a round is doing; two seconds catch a round that waits.
constexpr std::chrono::milliseconds stopDeadline{2000};

class WatchCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
        data.copy(testing::fixtures() / "app" / "mascot.png", "widget-mascotte.png");
    }

    std::vector<std::string> watchArgs(const std::filesystem::path& dataFolder) const {
        return {"watch",    "--data-dir", dataFolder.string(), "--out", (out / "pictures").string(),
                "--widget", "budget",     "--scale",           "1"};
    }
    std::filesystem::path picture() const { return out / "pictures" / "budget.png"; }
    std::string pictureBytes() const { return readText(picture()); }

    bool waitForPicture() const {
        return waitUntil([&] { return std::filesystem::exists(picture()); }, firstPictureDeadline);
    }

    TempFolder data;
    TempFolder out;
};

TEST_F(WatchCommand, DrawsAChangeOfTheSnapshotPromptly) {
    struct Case {
        const char* name;
        bool byRename;
    };
    for (const Case& c : {Case{"rewritten in place", false}, Case{"replaced by rename", true}}) {
        SCOPED_TRACE(c.name);
        data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
        std::filesystem::remove_all(out / "pictures");
        BackgroundProgram watch(watchArgs(data.path()));
        ASSERT_TRUE(waitForPicture()) << watch.err();
        const std::string before = pictureBytes();
        // Counted once the first round (which holds its answer's memory file) has ended and
        // the loop waits.
        ASSERT_TRUE(waitUntil([&] { return testing::pollingOn(watch.pid(), 3); }));
        const std::size_t descriptors = descriptorsOf(watch.pid());

        if (c.byRename) {
            data.write(".widget.json.new", snapshotWithoutData());
            std::filesystem::rename(data / ".widget.json.new", data / "widget.json");
        } else {
            data.write("widget.json", snapshotWithoutData());
        }
        EXPECT_TRUE(waitUntil([&] { return pictureBytes() != before; }, changeDeadline))
            << "the change was not drawn within " << changeDeadline.count() << " ms";

        // Back to the first snapshot: the first picture again, and nothing held open meanwhile.
        data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
        EXPECT_TRUE(waitUntil([&] { return pictureBytes() == before; }));
        EXPECT_TRUE(waitUntil([&] { return descriptorsOf(watch.pid()) == descriptors; }))
            << descriptorsOf(watch.pid()) << " descriptors open, " << descriptors << " before";
        EXPECT_EQ(watch.stop(), 0) << watch.err();
        EXPECT_EQ(watch.err(), "");
    }
}

TEST_F(WatchCommand, FollowsADataFolderThatAppearsGoesAndComesBack) {
    const std::filesystem::path later = data / "later" / "Tirelo";
    BackgroundProgram watch(watchArgs(later));
    ASSERT_TRUE(waitForPicture()) << watch.err();
    const std::string emptyState = pictureBytes();

    std::filesystem::create_directories(later);
    std::filesystem::copy_file(data / "widget.json", later / "widget.json");
    ASSERT_TRUE(waitUntil([&] { return pictureBytes() != emptyState; })) << watch.err();
    const std::string withData = pictureBytes();

    std::filesystem::remove_all(data / "later");
    EXPECT_TRUE(waitUntil([&] { return pictureBytes() == emptyState; })) << watch.err();

    // A new folder in the old one's place is read like the first.
    std::filesystem::create_directories(later);
    std::filesystem::copy_file(data / "widget.json", later / "widget.json");
    EXPECT_TRUE(waitUntil([&] { return pictureBytes() == withData; })) << watch.err();
    EXPECT_EQ(watch.stop(), 0) << watch.err();
}

// A data folder reached through a link: its target deleted and made again is followed, and
// "link/../b" is read and watched as the folder b beside the link's target.
TEST_F(WatchCommand, FollowsADataFolderReachedThroughALink) {
    TempFolder links;
    std::filesystem::create_symlink(data.path(), links / "data");
    {
        BackgroundProgram watch(watchArgs(links / "data"));
        ASSERT_TRUE(waitForPicture()) << watch.err();
        const std::string withData = pictureBytes();

        std::filesystem::remove_all(data.path());
        ASSERT_TRUE(waitUntil([&] { return pictureBytes() != withData; }, changeDeadline))
            << watch.err();
        data.copy(testing::fixtures() / "app" / "mascot.png", "widget-mascotte.png");
        data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
        EXPECT_TRUE(waitUntil([&] { return pictureBytes() == withData; }, changeDeadline))
            << "the target made again was not followed\n"
            << watch.err();
        EXPECT_EQ(watch.stop(), 0) << watch.err();
    }

    std::filesystem::create_directories(data / "a");
    data.copy(data / "widget.json", "b/widget.json");
    std::filesystem::create_symlink(data / "a", links / "to-a");
    std::filesystem::remove_all(out / "pictures");
    BackgroundProgram watch(watchArgs(links / "to-a" / ".." / "b"));
    ASSERT_TRUE(waitForPicture()) << watch.err();
    const std::string withData = pictureBytes();
    data.write("b/widget.json", snapshotWithoutData());
    EXPECT_TRUE(waitUntil([&] { return pictureBytes() != withData; }, changeDeadline))
        << "the folder read is not the folder watched\n"
        << watch.err();
    EXPECT_EQ(watch.stop(), 0) << watch.err();
}

// The output folder deleted while watch runs is made again, and the next change is drawn into
// it, by a drawing confined to the new folder.
TEST_F(WatchCommand, DrawsIntoAnOutputFolderMadeAgain) {
    BackgroundProgram watch(watchArgs(data.path()));
    ASSERT_TRUE(waitForPicture()) << watch.err();
    std::filesystem::remove_all(out / "pictures");
    data.write("widget.json", snapshotWithoutData());
    EXPECT_TRUE(waitUntil([&] { return pictureBytes().starts_with("\x89PNG"); }, changeDeadline))
        << watch.err();
    EXPECT_EQ(watch.err().find("Permission denied"), std::string::npos) << watch.err();
    EXPECT_EQ(watch.stop(), 0);
}

// The drawing process's child waiting for the next request (a grandchild of watch).
pid_t waitingChildOf(pid_t watch) {
    pid_t found = -1;
    waitUntil([&] {
        for (const pid_t service : childrenOf(watch)) {
            for (const pid_t child : childrenOf(service)) {
                if (testing::receiving(child)) {
                    found = child;
                    return true;
                }
            }
        }
        return false;
    });
    return found;
}

// True when the drawing process of `watch` has handed a request to its child and waits for the
// answer.
bool drawingUnderWay(pid_t watch) {
    for (const pid_t service : childrenOf(watch)) {
        if (testing::pollingWithDeadline(service)) {
            return true;
        }
    }
    return false;
}

std::size_t linesIn(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(WatchCommand, StopsCleanlyOnSignalsWithoutLeavingTemporaryFiles) {
    struct Case {
        const char* name;
        int signal;
        bool wholeGroup;  // as a service manager stops a service
        bool hungDrawing; // the drawing never ends by itself
    };
    for (const Case c :
         {Case{"SIGTERM", SIGTERM, false, false}, Case{"SIGINT", SIGINT, false, false},
          Case{"SIGTERM to the group", SIGTERM, true, false},
          Case{"SIGTERM during a hung drawing", SIGTERM, false, true},
          Case{"SIGTERM to the group during a hung drawing", SIGTERM, true, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out / "pictures");
        BackgroundProgram watch(
            {"watch", "--data-dir", data.path().string(), "--out", (out / "pictures").string()});
        ASSERT_TRUE(waitUntil([&] {
            return std::filesystem::exists(out / "pictures" / "a-venir.png");
        })) << watch.err();
        if (c.hungDrawing) {
            const pid_t child = waitingChildOf(watch.pid());
            ASSERT_GT(child, 0);
            testing::signalProcess(child, SIGSTOP);
        }
        // A stop that arrives while a change is being noticed, drawn or written still ends
        // cleanly; with a hung drawing, it arrives while the drawing is under way.
        data.write("widget.json", snapshotWithoutData());
        if (c.hungDrawing) {
            ASSERT_TRUE(waitUntil([&] { return drawingUnderWay(watch.pid()); })) << watch.err();
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(watch.stop(c.signal, c.wholeGroup), 0) << watch.err();
        EXPECT_LT(std::chrono::steady_clock::now() - start, testing::stretched(stopDeadline));
        EXPECT_EQ(namesIn(out / "pictures"),
                  (std::vector<std::string>{"a-venir.png", "budget.png", "reste-a-vivre.png"}));
    }
}

// Changes that come while a drawing is under way are drawn once more after it, all together.
TEST_F(WatchCommand, DrawsChangesMadeDuringADrawingOnceMoreAfterIt) {
    BackgroundProgram watch(watchArgs(data.path()));
    ASSERT_TRUE(waitForPicture()) << watch.err();
    const std::string first = pictureBytes();
    ASSERT_TRUE(waitUntil([&] { return linesIn(watch.out()) == 1; }));
    const pid_t child = waitingChildOf(watch.pid());
    ASSERT_GT(child, 0);
    testing::signalProcess(child,
                           SIGSTOP); // the next drawing waits until the changes below are made
    data.write(".new", snapshotWithoutData());
    std::filesystem::rename(data / ".new", data / "widget.json");
    ASSERT_TRUE(waitUntil([&] { return drawingUnderWay(watch.pid()); })) << watch.err();
    for (int i = 0; i < 5; ++i) {
        data.write(".new", snapshotWithoutData());
        std::filesystem::rename(data / ".new", data / "widget.json");
    }
    data.copy(testing::fixtures() / "app" / "widget.json", ".new");
    std::filesystem::rename(data / ".new", data / "widget.json");
    testing::signalProcess(child, SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return linesIn(watch.out()) == 3; })) << watch.out();
    // The loop waits with nothing left to draw.
    ASSERT_TRUE(waitUntil([&] { return testing::pollingOn(watch.pid(), 3); }));
    EXPECT_EQ(linesIn(watch.out()), 3u) << "one drawing under way, then exactly one more";
    EXPECT_EQ(pictureBytes(), first) << "the last file is not the one drawn";
    EXPECT_EQ(watch.stop(), 0) << watch.err();
}

// A data folder made unreadable, then readable again, is drawn again without any write.
TEST_F(WatchCommand, DrawsAgainWhenTheDataFolderIsMadeReadableAgain) {
    const std::optional<testing::UnprivilegedUser> nobody = testing::nobodyAccount();
    if (::geteuid() == 0 && !nobody) {
        GTEST_SKIP() << "running as root without a \"nobody\" account to drop to";
    }
    ::chmod(out.path().c_str(), 0777);
    ::chmod(data.path().c_str(), 0755);
    if (nobody) {
        ASSERT_EQ(::chown(data.path().c_str(), nobody->uid, nobody->gid), 0);
    }
    BackgroundProgram watch(watchArgs(data.path()), nobody);
    ASSERT_TRUE(waitForPicture()) << watch.err();
    const std::string readable = pictureBytes();
    ::chmod(data.path().c_str(), 0);
    ASSERT_TRUE(waitUntil([&] { return pictureBytes() != readable; }, changeDeadline))
        << "an unreadable folder draws what a missing snapshot draws";
    ::chmod(data.path().c_str(), 0755);
    EXPECT_TRUE(waitUntil([&] { return pictureBytes() == readable; }, changeDeadline))
        << "the repaired folder was not drawn again";
    EXPECT_EQ(watch.stop(), 0) << watch.err();
}

// A standard output that nobody reads never holds the drawing up: after more rounds than the
// pipe has room for lines, changes are still drawn, and SIGTERM still ends watch at once.
TEST_F(WatchCommand, KeepsDrawingWhileNobodyReadsTheStandardOutput) {
    // Long folder names make long lines, so that a few rounds fill the pipe.
    std::filesystem::path pictures = out.path();
    for (const char letter : {'p', 'q', 'r', 's'}) {
        pictures /= std::string(200, letter);
    }
    const std::filesystem::path budget = pictures / "budget.png";
    BackgroundProgram watch({"watch", "--data-dir", data.path().string(), "--out",
                             pictures.string(), "--widget", "budget", "--scale", "1"},
                            std::nullopt, testing::StandardOutput::stalledPipe);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(budget); }, firstPictureDeadline))
        << watch.err();

    const std::size_t lineLength = budget.string().size() + 1;
    const std::size_t rounds = static_cast<std::size_t>(watch.pipeCapacity()) / lineLength + 4;
    const std::string snapshots[] = {snapshotWithoutData(),
                                     readText(testing::fixtures() / "app" / "widget.json")};
    for (std::size_t round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const std::string before = readText(budget);
        data.write("widget.json", snapshots[round % 2]);
        ASSERT_TRUE(waitUntil([&] { return readText(budget) != before; }, changeDeadline))
            << "the change was not drawn\n"
            << watch.err();
    }

    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(watch.stop(), 0) << watch.err();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, testing::stretched(stopDeadline));
}

// The output folder cannot be written: one clear line, the old picture stays, the loop goes on
// and writes once the folder is writable again.
TEST_F(WatchCommand, KeepsGoingWhenTheOutputFolderIsReadOnly) {
    // Root writes whatever the permissions say, so as root the program runs as an unprivileged
    // user; the folders it reads are opened to that user.
    const std::optional<testing::UnprivilegedUser> nobody = testing::nobodyAccount();
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !nobody) {
        GTEST_SKIP() << "running as root without a \"nobody\" account to drop to";
    }
    const std::filesystem::path folder = out / "pictures";
    std::filesystem::create_directories(folder);
    out.write("pictures/budget.png", "the previous picture");
    ::chmod(out.path().c_str(), 0755);
    ::chmod(data.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    if (!asRoot && ::access(folder.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user can write into a read-only folder; nothing to test";
    }

    BackgroundProgram watch(watchArgs(data.path()), nobody);
    ASSERT_TRUE(waitUntil([&] { return watch.err().find('\n') != std::string::npos; }));
    // The failed round is over: the loop waits for its retry date.
    ASSERT_TRUE(waitUntil([&] { return testing::pollingOn(watch.pid(), 3); }));
    const std::string err = watch.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(
        err.find("tirelo-widgets: cannot write " + picture().string() + ": Permission denied"),
        std::string::npos)
        << err;
    EXPECT_TRUE(watch.running());
    EXPECT_EQ(pictureBytes(), "the previous picture");

    if (asRoot) {
        ASSERT_EQ(::chown(folder.c_str(), nobody->uid, nobody->gid), 0);
    }
    ::chmod(folder.c_str(), 0755);
    data.write("widget.json", snapshotWithoutData());
    EXPECT_TRUE(waitUntil([&] { return pictureBytes().starts_with("\x89PNG"); })) << watch.err();
    EXPECT_EQ(watch.stop(), 0);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"budget.png"});
}

} // namespace
} // namespace tirelo
