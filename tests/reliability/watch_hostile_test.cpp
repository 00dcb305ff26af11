// `watch` running while the data folder turns hostile: each hostile file is drawn as a missing
// one, the loop goes on, and the valid file put back is drawn again. Rapid rewrites, in place
// and by rename, settle on the last snapshot written.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "reliability/hostile_cases.h"
#include "reliability/road.h"
#include "support/program.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Generous: a round under the address sanitizer on a busy machine takes seconds.
constexpr std::chrono::seconds redrawLimit{60};

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class WatchHostile : public ::testing::Test {
  protected:
    void SetUp() override {
        withBoth = reference(true, true);
        withoutSnapshot = reference(false, true);
        withoutMascot = reference(true, false);
        ASSERT_NE(withBoth, withoutSnapshot);
        ASSERT_NE(withBoth, withoutMascot);
        putValidFiles(data);
    }

    // The safe-to-spend widget (it shows both the snapshot and the mascot) as `render` draws it.
    std::string reference(bool snapshot, bool mascot) const {
        TempFolder folder;
        TempFolder work;
        if (snapshot) {
            folder.copy(snapshotFixture(), snapshotFileName);
        }
        if (mascot) {
            folder.copy(mascotFixture(), mascotFileName);
        }
        const ProgramResult result =
            runProgram({"render", "--data-dir", folder.path().string(), "--out", "out", "--widget",
                        "reste-a-vivre", "--scale", "1"},
                       work.path());
        EXPECT_EQ(result.status, 0) << result.err;
        return readText(work / "out" / "reste-a-vivre.png");
    }

    std::vector<std::string> watchArgs() const {
        return {"watch",
                "--data-dir",
                data.path().string(),
                "--out",
                (out / "pictures").string(),
                "--widget",
                "reste-a-vivre",
                "--scale",
                "1",
                "--verbose"};
    }
    fs::path picture() const { return out / "pictures" / "reste-a-vivre.png"; }

    // Waits until the picture is `expected`, and, when `after` is given, until the program has
    // written more files than it had then.
    bool shows(const BackgroundProgram& watch, const std::string& expected,
               std::size_t after = 0) const {
        return waitUntil(
            [&] { return lineCount(watch.out()) > after && readText(picture()) == expected; },
            redrawLimit);
    }

    TempFolder data;
    TempFolder out;
    std::string withBoth;
    std::string withoutSnapshot;
    std::string withoutMascot;
};

TEST_F(WatchHostile, HostileFilesAreDrawnAsMissingAndTheLoopGoesOn) {
    BackgroundProgram watch(watchArgs());
    ASSERT_TRUE(shows(watch, withBoth)) << watch.err();

    for (const char* target : {snapshotFileName, mascotFileName}) {
        const bool snapshotIsHostile = std::string(target) == snapshotFileName;
        for (const Hostile& hostile : hostileFiles()) {
            SCOPED_TRACE(std::string(hostile.name) + " as " + target);
            fs::remove(data / target);
            hostile.make(data / target);
            EXPECT_TRUE(shows(watch, snapshotIsHostile ? withoutSnapshot : withoutMascot))
                << watch.err();
            removeHostile(data / target);
            putValidFiles(data);
            EXPECT_TRUE(shows(watch, withBoth)) << watch.err();
            ASSERT_TRUE(watch.running()) << watch.err();
        }
    }

    // Pictures that give none, one after another: each is a round drawn without the mascot.
    for (const MascotCase& c : mascotCases()) {
        if (c.expect == MascotCase::loads ||
            (c.expect == MascotCase::either && Picture::decodePng(asBytes(c.bytes)) != nullptr)) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::size_t written = lineCount(watch.out());
        data.write(mascotFileName, c.bytes);
        EXPECT_TRUE(shows(watch, withoutMascot, written)) << watch.err();
    }
    putValidFiles(data);
    EXPECT_TRUE(shows(watch, withBoth)) << watch.err();

    EXPECT_EQ(watch.err().find("drawing stopped"), std::string::npos) << watch.err();
    EXPECT_EQ(watch.stop(SIGTERM), 0) << watch.err();
}

TEST_F(WatchHostile, RapidRewritesSettleOnTheLastSnapshot) {
    BackgroundProgram watch(watchArgs());
    ASSERT_TRUE(shows(watch, withBoth)) << watch.err();

    const std::string valid = readText(snapshotFixture());
    // The last of these, written last, is invalid.
    const std::string others[] = {sampleJson(), valid.substr(0, valid.size() / 2), "", "{}"};
    for (int round = 0; round < 200; ++round) {
        const std::string& text = others[static_cast<std::size_t>(round) % std::size(others)];
        if (round % 2 == 0) {
            data.write(snapshotFileName, text); // in place: truncated, then written
        } else {
            data.write("widget.json.tmp", text);
            fs::rename(data / "widget.json.tmp", data / snapshotFileName);
        }
    }
    // The last rewrite left an invalid snapshot; then the valid one comes back by rename.
    EXPECT_TRUE(shows(watch, withoutSnapshot)) << watch.err();
    data.write("widget.json.tmp", valid);
    fs::rename(data / "widget.json.tmp", data / snapshotFileName);
    EXPECT_TRUE(shows(watch, withBoth)) << watch.err();
    // ...and stays: no round drawn from an older state comes after it, once the loop waits
    // with nothing left to draw.
    ASSERT_TRUE(waitUntil([&] { return testing::pollingOn(watch.pid(), 3); })) << watch.err();
    EXPECT_EQ(readText(picture()), withBoth);
    ASSERT_TRUE(watch.running()) << watch.err();
    EXPECT_EQ(watch.err().find("drawing stopped"), std::string::npos) << watch.err();
    EXPECT_EQ(watch.stop(SIGTERM), 0) << watch.err();
}

} // namespace
} // namespace tirelo
