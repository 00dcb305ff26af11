// Whatever stands in the data folder in place of widget.json or widget-mascotte.png, the loaders
// and the program give an absent snapshot or picture at once, read nothing they should not, and
// the next request after the valid file is put back reads it again.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reliability/deadline.h"
#include "reliability/hostile_cases.h"
#include "reliability/road.h"
#include "support/program.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Records only whether each load gave something; the loaded values themselves are dropped.
struct Loaded {
    bool hasData;
    bool hasMascot;
};

// Makes a new DataFolder on each call, and the braces fix the order: the snapshot is loaded first,
// then the mascot.
Loaded loadBoth(const fs::path& folder) {
    const DataFolder data = DataFolder::at(folder);
    return {loadWidgetData(data).has_value(), loadMascot(data) != nullptr};
}

// Twelve rounds, each of the six hostile kinds in the place of each of the two files, every round
// in a fresh folder. A round loads with the hostile file there, then again in the same process
// with the valid one back, so an absent answer that was remembered would show.
TEST(HostileFiles, LoadersGiveAbsentAtOnceReadNothingAndRecover) {
    // One limit covers all the rounds together: now() changes the name in the message but does not
    // restart the clock.
    Deadline deadline(hangLimit, "starting");
    for (const char* target : {snapshotFileName, mascotFileName}) {
        const bool snapshotIsHostile = std::string(target) == snapshotFileName;
        for (const Hostile& hostile : hostileFiles()) {
            const std::string what = std::string(hostile.name) + " as " + target;
            SCOPED_TRACE(what);
            deadline.now(what);
            TempFolder folder;
            putValidFiles(folder);
            // The valid file must go first: mkfifo and create_symlink fail on a name that is
            // already taken.
            fs::remove(folder / target);
            hostile.make(folder / target);

            // Taken after the set-up, so that copying the fixtures is not counted. The count is
            // for the whole process, hence the difference of two readings around the loads.
            const auto readBefore = bytesReadSoFar();
            const Loaded loaded = loadBoth(folder.path());
            const auto readAfter = bytesReadSoFar();
            // The other file is read as usual: the two loads are independent.
            EXPECT_EQ(loaded.hasData, !snapshotIsHostile);
            // The mascot is expected exactly when the snapshot is the hostile one, and the other
            // way round above.
            EXPECT_EQ(loaded.hasMascot, snapshotIsHostile);
            if (readBefore && readAfter) {
                // The allowance is 65536 bytes for both loads, the valid file included. Reading
                // the 2 GiB sparse file through would add 2147483648. Where the kernel gives no
                // count, this check is passed over.
                EXPECT_LT(*readAfter - *readBefore, 64u << 10) << "bytes read";
            }

            // The hostile entry has to be gone before the copy, which might otherwise write
            // through a link or wait on the FIFO.
            removeHostile(folder / target);
            putValidFiles(folder);
            const Loaded recovered = loadBoth(folder.path());
            EXPECT_TRUE(recovered.hasData);
            EXPECT_TRUE(recovered.hasMascot);
        }
    }
}

// The program's view of the same files: it draws the widgets as if the hostile file were
// missing, byte for byte, and draws them with the file once it is back.
class HostileFilesThroughTheProgram : public ::testing::Test {
  protected:
    // The widgets drawn by `render` from a data folder set up by `setUp`; fails the test unless
    // the program exits 0 and writes all three.
    std::map<std::string, std::string> renderFrom(const fs::path& dataFolder,
                                                  std::string* verbose = nullptr) {
        // A new working folder for each run, so a picture found in it cannot be left over from an
        // earlier run.
        TempFolder work;
        const ProgramResult result = runProgram({"render", "--data-dir", dataFolder.string(),
                                                 "--out", "out", "--scale", "1", "--verbose"},
                                                work.path());
        // EXPECT rather than ASSERT throughout, because a fatal assertion can only return from a
        // void function. After a failure the map is still returned.
        EXPECT_FALSE(result.hung());
        EXPECT_EQ(result.status, 0) << result.err;
        if (verbose != nullptr) {
            *verbose = result.err;
        }
        std::map<std::string, std::string> pictures;
        for (const char* name : {"reste-a-vivre.png", "budget.png", "a-venir.png"}) {
            pictures[name] = readText(work / "out" / name);
            // Without this, two runs that both drew nothing would compare as equal.
            EXPECT_FALSE(pictures[name].empty()) << name;
        }
        return pictures;
    }

    // The file left out is truly missing from the folder, so these pictures define what "drawn as
    // missing" looks like.
    std::map<std::string, std::string> referenceWith(bool snapshot, bool mascot) {
        TempFolder folder;
        if (snapshot) {
            folder.copy(snapshotFixture(), snapshotFileName);
        }
        if (mascot) {
            folder.copy(mascotFixture(), mascotFileName);
        }
        return renderFrom(folder.path());
    }
};

TEST_F(HostileFilesThroughTheProgram, RenderDrawsThemAsMissingAndRecovers) {
    const auto withBoth = referenceWith(true, true);
    const auto withoutSnapshot = referenceWith(false, true);
    const auto withoutMascot = referenceWith(true, false);
    // If leaving a file out changed no picture, the comparisons below could not tell a hostile
    // file that was ignored from one that was used.
    ASSERT_NE(withBoth, withoutSnapshot);
    ASSERT_NE(withBoth, withoutMascot);

    for (const char* target : {snapshotFileName, mascotFileName}) {
        const bool snapshotIsHostile = std::string(target) == snapshotFileName;
        for (const Hostile& hostile : hostileFiles()) {
            SCOPED_TRACE(std::string(hostile.name) + " as " + target);
            TempFolder folder;
            putValidFiles(folder);
            fs::remove(folder / target);
            hostile.make(folder / target);

            std::string verbose;
            const auto pictures = renderFrom(folder.path(), &verbose);
            EXPECT_EQ(pictures, snapshotIsHostile ? withoutSnapshot : withoutMascot);
            EXPECT_NE(verbose.find(std::string(target) + ": absent"), std::string::npos) << verbose;

            removeHostile(folder / target);
            putValidFiles(folder);
            EXPECT_EQ(renderFrom(folder.path()), withBoth);
        }
    }
}

// Runs `work` in a child process that has given up root, and returns its exit status; the
// test process itself keeps its privileges. Without root, runs it as this user.
int exitStatusOf(const std::function<int()>& work, std::optional<UnprivilegedUser> user) {
    // The child reports through its exit status alone, which keeps 8 bits, so `work` must return 0
    // to 255 and a test failure recorded inside it would be lost. The child leaves by _exit, which
    // runs no exit handlers and does not flush output buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // 126 marks a refused drop; the functions passed in here return 0 to 3, so the two cannot
        // be confused.
        if (user && !dropPrivileges(*user)) {
            ::_exit(126);
        }
        ::_exit(work());
    }
    int status = 0;
    // A wait interrupted by a signal returns -1 and is simply tried again.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child ended by a signal gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether an unprivileged reader can be had: nullopt with the reason when it cannot.
std::optional<std::string> whyNoUnprivilegedReader(const std::optional<UnprivilegedUser>& user) {
    // An empty `user` has two meanings, told apart by the effective uid: an ordinary user, who is
    // already a fit reader, or root with no account to drop to.
    if (::geteuid() == 0 && !user) {
        return "running as root without a 'nobody' account to drop to, and permissions do not "
               "bind the superuser";
    }
    // A trial run whose work does nothing, so any status but 0 means the drop failed. It takes a
    // child because the drop cannot be undone.
    if (user && exitStatusOf([] { return 0; }, user) != 0) {
        return "running as root but the kernel refuses setuid to 'nobody' (a user namespace "
               "without it mapped?), and permissions do not bind the superuser";
    }
    return std::nullopt;
}

// A data folder whose two files nobody but their owner may read (and, as root, whose reader is
// 'nobody'), with a working folder that reader may write into.
class UnreadableFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from SetUp at once, and the test body is not run.
        if (auto why = whyNoUnprivilegedReader(user)) {
            GTEST_SKIP() << *why;
        }
        putValidFiles(folder);
        // The reader must be able to pass through the folder, so that the files' own permissions
        // alone decide whether they can be read.
        fs::permissions(folder.path(), fs::perms(0755));
        fs::permissions(work.path(), fs::perms(0777));
        setReadable(false);
    }
    void setReadable(bool readable) const {
        for (const char* name : {snapshotFileName, mascotFileName}) {
            // With no permission bits even the owner is refused, which the tests rely on when they
            // run as an ordinary user. 0644 lets 'nobody' read files that root owns.
            fs::permissions(folder / name, readable ? fs::perms(0644) : fs::perms::none);
        }
    }
    ProgramResult render() const {
        return runProgram(
            {"render", "--data-dir", folder.path().string(), "--out", "out", "--verbose"},
            work.path(), hangLimit, user);
    }

    const std::optional<UnprivilegedUser> user = nobodyAccount();
    TempFolder folder;
    TempFolder work;
};

TEST_F(UnreadableFiles, LoadersGiveAbsentUntilReadableAgain) {
    // Fork copies only the calling thread, so the watchdog stays in the parent. It still catches a
    // hung child, since the parent is then stuck waiting for it.
    Deadline deadline(hangLimit, "reading files without permission");
    const auto loadInChild = [&] {
        return exitStatusOf(
            [&] {
                const Loaded loaded = loadBoth(folder.path());
                // Bit 1 stands for the snapshot and bit 2 for the mascot: 0 is neither, 3 is both.
                // A refused drop gives 126 and so cannot pass for "absent".
                return (loaded.hasData ? 1 : 0) | (loaded.hasMascot ? 2 : 0);
            },
            user);
    };
    EXPECT_EQ(loadInChild(), 0) << "neither file may be read";
    setReadable(true);
    EXPECT_EQ(loadInChild(), 3) << "both files are read once readable";
}

TEST_F(UnreadableFiles, RenderDrawsThemAsMissingUntilReadableAgain) {
    // access() judges by the real uid, which dropPrivileges changes along with the effective one.
    // The answer is therefore the reader's, and covers every folder on the way to the program.
    const int reachable =
        exitStatusOf([] { return ::access(TIRELO_PROGRAM, X_OK) == 0 ? 0 : 1; }, user);
    if (reachable != 0) {
        GTEST_SKIP() << "the unprivileged user cannot run the program where it was built";
    }
    const ProgramResult closed = render();
    EXPECT_FALSE(closed.hung());
    EXPECT_EQ(closed.status, 0) << closed.err;
    EXPECT_NE(closed.err.find("widget.json: absent"), std::string::npos) << closed.err;
    EXPECT_NE(closed.err.find("widget-mascotte.png: absent"), std::string::npos) << closed.err;

    setReadable(true);
    const ProgramResult open = render();
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_NE(open.err.find("widget.json: read"), std::string::npos) << open.err;
    EXPECT_NE(open.err.find("widget-mascotte.png: read"), std::string::npos) << open.err;
}

TEST(HostileFiles, TruncatedAtEveryByteASnapshotIsAbsentOrWhole) {
    Deadline deadline(hangLimit, "truncation sweep");
    TempFolder folder;
    const DataFolder data = DataFolder::at(folder.path());
    const std::string documents[] = {sampleJson(), readText(snapshotFixture())};
    for (const std::string& whole : documents) {
        const DecodeResult expected = decodeWidgetData(whole);
        ASSERT_TRUE(expected.ok());
        std::size_t present = 0;
        // Starts with the empty file and ends with the whole one. For a document of 500 bytes
        // ending in a newline, lengths 499 and 500 may both load, making `present` 2; without the
        // newline only 500 does.
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            folder.write(snapshotFileName, whole.substr(0, length));
            if (const auto loaded = loadWidgetData(data)) {
                ++present;
                // A shortened document that still loads must give the full value, never part of
                // it.
                EXPECT_EQ(*loaded, expected.value()) << "at length " << length;
            }
        }
        // Only the whole document (and at most its trailing newline dropped) is a snapshot.
        EXPECT_GE(present, 1u);
        EXPECT_LE(present, 2u);
        folder.write(snapshotFileName, whole);
        EXPECT_TRUE(loadWidgetData(data).has_value());
    }
}

TEST(HostileFiles, TruncatedAtEveryByteTheMascotIsAbsentOrWhole) {
    Deadline deadline(hangLimit, "mascot truncation sweep");
    TempFolder folder;
    const DataFolder data = DataFolder::at(folder.path());
    const std::string whole = readText(mascotFixture());
    const SharedPicture expected = Picture::decodePng(asBytes(whole));
    ASSERT_NE(expected, nullptr);
    const auto samePixels = [&](const Picture& picture) {
        // The sizes are compared first: with a larger picture, std::equal would read past the end
        // of the expected pixels.
        return picture.width() == expected->width() && picture.height() == expected->height() &&
               std::equal(picture.pixels(), picture.pixels() + picture.width() * picture.height(),
                          expected->pixels());
    };
    // Cut anywhere before the closing chunk, some image data is missing or unchecked. Within
    // that empty chunk, the whole image is there and checked, and may be shown.
    const std::size_t closingChunk = whole.rfind("IEND") - 4;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        folder.write(mascotFileName, whole.substr(0, length));
        const SharedPicture loaded = loadMascot(data);
        // The closing chunk takes 12 bytes: length, type and checksum, 4 each. If it ends a file
        // of 1000 bytes, closingChunk is 988: lengths 0 to 987 must be absent, 988 to 999 may go
        // either way, and 1000 must load.
        if (length < closingChunk || length == whole.size()) {
            EXPECT_EQ(loaded != nullptr, length == whole.size()) << "at length " << length;
        }
        if (loaded) {
            EXPECT_TRUE(samePixels(*loaded)) << "at length " << length;
        }
    }
}

TEST(HostileFiles, DataFolderDeletedAndCreatedAgainBetweenRequests) {
    TempFolder home;
    const fs::path folder = home / "Tirelo";
    // Made once, before the folder exists, and kept through all the steps, so each change has to
    // be noticed by the same provider.
    const TireloProvider provider = providerOver(folder);
    const TimelineProviderContext context;
    const auto timelineEntry = [&] {
        std::optional<TireloEntry> answer;
        provider.getTimeline(context, [&](const Timeline<TireloEntry>& timeline) {
            answer = timeline.entries.at(0);
        });
        // Relies on the provider calling back before getTimeline returns; otherwise `answer` would
        // still be empty here.
        return *answer;
    };
    const auto snapshotEntry = [&] {
        std::optional<TireloEntry> answer;
        provider.getSnapshot(context, [&](const TireloEntry& entry) { answer = entry; });
        return *answer;
    };
    const auto putFiles = [&] {
        fs::create_directories(folder);
        // copy_file fails when its target exists, so putFiles needs a folder without these files,
        // or no folder at all.
        fs::copy_file(snapshotFixture(), folder / snapshotFileName);
        fs::copy_file(mascotFixture(), folder / mascotFileName);
    };
    const WidgetData fixture = decodeWidgetData(readText(snapshotFixture())).value();

    struct Step {
        const char* name;
        std::function<void()> change;
        bool hasFiles;
    };
    // The order matters, as each step starts from what the one before left on disk.
    const Step steps[] = {
        {"files in place", putFiles, true},
        {"folder deleted", [&] { fs::remove_all(folder); }, false},
        {"folder created again, empty", [&] { fs::create_directories(folder); }, false},
        {"files back",
         [&] {
             fs::remove_all(folder);
             putFiles();
         },
         true},
        {"a file in the folder's place",
         [&] {
             fs::remove_all(folder);
             // The temporary stream is closed at the end of this statement, so the text is on file
             // before the provider looks.
             std::ofstream(folder) << readText(snapshotFixture());
         },
         false},
        {"folder made again with its files",
         [&] {
             // The plain file must go first, since no folder can be created under its name.
             fs::remove(folder);
             putFiles();
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const TireloEntry timeline = timelineEntry();
        const TireloEntry snapshot = snapshotEntry();
        EXPECT_EQ(timeline.data.has_value(), step.hasFiles);
        EXPECT_EQ(timeline.mascot != nullptr, step.hasFiles);
        // Unlike the timeline, the snapshot entry has data even without files, namely the sample.
        // This is fatal on failure because the next line dereferences it.
        ASSERT_TRUE(snapshot.data.has_value());
        EXPECT_EQ(*snapshot.data, step.hasFiles ? fixture : WidgetData::sample());
    }
}

} // namespace
} // namespace tirelo
