// `watch` through the real program when things go wrong under it: its drawing processes killed,
// font files written over, cut short or replaced, a text no drawing can take. After each, the
// pictures are those a fresh `render` draws from the same data and fonts, within a stated time,
// and the error stream says what happened in one line.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "model/widget_data_json.h"
#include "support/inter_fonts.h"
#include "support/program.h"
#include "support/temp_folder.h"

namespace tirelo {
namespace {

using testing::BackgroundProgram;
using testing::childrenOf;
using testing::interFolder;
using testing::readText;
using testing::TempFolder;
using testing::waitUntil;

// A restart of the drawing service loads the fonts and draws the sample before it draws: a few
// hundred milliseconds on a quiet machine; the limit leaves room for a busy one.
constexpr std::chrono::milliseconds healDeadline{10000};

std::string snapshotOf(const std::function<void(WidgetData&)>& change) {
    WidgetData data = WidgetData::sample();
    change(data);
    return encodeWidgetData(data).value();
}

// The lines of `text`, a line said again right after itself once: each round that fails says
// why, and a change can be drawn in more than one round.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (lines.empty() || lines.back() != line) {
            lines.push_back(line);
        }
    }
    return lines;
}

class WatchHeals : public ::testing::Test {
  public:
    void SetUp() override {
        // A private copy of Inter, which the font rows change; the system's fonts stay as they are.
        if (!testing::copyInter(fonts.path())) {
            GTEST_SKIP() << "Inter is not installed";
        }
        data.write("widget.json", snapshotOf([](WidgetData&) {}));
    }

    testing::Environment environment() const { return {{"TIRELO_FONT_DIR", fonts.path()}}; }

    // A watch of its own, drawing into a folder of its own.
    BackgroundProgram startWatch() const {
        std::filesystem::remove_all(out / "watched");
        return BackgroundProgram({"watch", "--data-dir", data.path().string(), "--out",
                                  (out / "watched").string(), "--widget", "budget", "--scale", "1"},
                                 std::nullopt, testing::StandardOutput::captured, environment());
    }

    std::string picture() const { return readText(out / "watched" / "budget.png"); }

    // The budget widget as a fresh `render` draws it from the data and fonts as they are now.
    std::string freshPicture() const {
        const testing::ProgramResult rendered =
            testing::runProgram({"render", "--data-dir", data.path().string(), "--out",
                                 (out / "fresh").string(), "--widget", "budget", "--scale", "1"},
                                out.path(), std::chrono::seconds(60), std::nullopt, environment());
        EXPECT_EQ(rendered.status, 0) << rendered.err;
        return readText(out / "fresh" / "budget.png");
    }

    // A new snapshot, drawn differently from the one before (the headline says `headline`),
    // renamed into place: one change, drawn once.
    void newSnapshot(const std::string& headline) {
        data.write(".widget.json.new",
                   snapshotOf([&](WidgetData& d) { d.budget->headline = headline; }));
        std::filesystem::rename(data / ".widget.json.new", data / "widget.json");
    }

    // Waits until watch shows what a fresh render draws now (and is still running).
    bool healed(BackgroundProgram& watch) const {
        const std::string expected = freshPicture();
        if (waitUntil([&] { return picture() == expected; }, healDeadline) && watch.running()) {
            return true;
        }
        ADD_FAILURE() << watch.err();
        return false;
    }

    pid_t service(BackgroundProgram& watch) const {
        pid_t found = -1;
        waitUntil([&] {
            const std::vector<pid_t> children = childrenOf(watch.pid());
            found = children.size() == 1 ? children.front() : -1;
            return found > 0;
        });
        return found;
    }

    // The child waiting for the next request: the service's one child, sleeping in recvmsg for
    // it (a child that drew is reaped by then, and the next one forked).
    pid_t waitingChild(BackgroundProgram& watch) const {
        const pid_t drawing = service(watch);
        pid_t found = -1;
        waitUntil([&] {
            const std::vector<pid_t> children = childrenOf(drawing);
            found = children.size() == 1 && testing::sleepingIn(children.front(), SYS_recvmsg)
                        ? children.front()
                        : -1;
            return found > 0;
        });
        return found;
    }

    // Stops the waiting child, asks for a drawing and waits until the service handed it on (it
    // then waits on its child and its asker): the child is then the one drawing.
    pid_t drawingChild(BackgroundProgram& watch, const std::string& headline) {
        const pid_t child = waitingChild(watch);
        testing::signalProcess(child, SIGSTOP);
        newSnapshot(headline);
        const pid_t drawing = service(watch);
        EXPECT_TRUE(waitUntil([&] { return testing::pollingWithDeadline(drawing); }));
        return child;
    }

    TempFolder data;
    TempFolder fonts;
    TempFolder out;
};

TEST_F(WatchHeals, AKilledDrawingProcessIsStartedAgainAndItsDrawingMadeAgain) {
    struct Case {
        const char* name;
        std::function<void(WatchHeals&, BackgroundProgram&)> fault; // then a new snapshot
        std::string said;
    };
    const Case cases[] = {
        {"the drawing service",
         [](WatchHeals& test, BackgroundProgram& watch) {
             testing::signalProcess(test.service(watch), SIGKILL);
             test.newSnapshot("after the service");
         },
         "the drawing service was killed (signal 9); drawing again"},
        {"the waiting child",
         [](WatchHeals& test, BackgroundProgram& watch) {
             const pid_t child = test.waitingChild(watch);
             ASSERT_GT(child, 0);
             testing::signalProcess(child, SIGKILL);
             test.newSnapshot("after the waiting child");
         },
         "the drawing process was killed (signal 9); drawing again"},
        {"the drawing child",
         [](WatchHeals& test, BackgroundProgram& watch) {
             const pid_t child = test.drawingChild(watch, "after the drawing child");
             ASSERT_GT(child, 0);
             testing::signalProcess(child, SIGKILL);
         },
         "the drawing process was killed (signal 9); drawing again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundProgram watch = startWatch();
        ASSERT_TRUE(healed(watch));
        c.fault(*this, watch);
        EXPECT_TRUE(healed(watch));
        EXPECT_EQ(linesOf(watch.err()), std::vector<std::string>{"tirelo-widgets: " + c.said});
        EXPECT_EQ(watch.stop(), 0) << watch.err();
    }
}

TEST_F(WatchHeals, AFontFileThatChangesIsOpenedAgainAndOneCutShortIsNamed) {
    const std::filesystem::path regular = fonts / "Inter-Regular.otf";
    const std::string changed =
        "tirelo-widgets: the font file " + regular.string() + " changed; drawing again";
    const std::string damaged = "tirelo-widgets: drawing failed: the font file " +
                                regular.string() +
                                " is damaged (cut short): reinstall the Debian package "
                                "fonts-inter; keeping the previous pictures until the next reload "
                                "or change";
    const auto cutShort = [regular] {
        std::filesystem::resize_file(regular, std::filesystem::file_size(regular) / 3);
    };
    const auto restoreInPlace = [regular] {
        std::filesystem::copy_file(interFolder / "Inter-Regular.otf", regular,
                                   std::filesystem::copy_options::overwrite_existing);
    };
    const auto replaceByNewFile = [regular] {
        const std::filesystem::path next = regular.string() + ".new";
        std::filesystem::copy_file(interFolder / "Inter-Regular.otf", next);
        std::filesystem::rename(next, regular);
    };
    struct Case {
        const char* name;
        std::function<void()> broken; // nothing: the face never stays broken
        std::function<void()> mended;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"another face copied over it in place",
         nullptr,
         [regular] {
             std::filesystem::copy_file(interFolder / "Inter-Bold.otf", regular,
                                        std::filesystem::copy_options::overwrite_existing);
         },
         {changed}},
        // The service that found the face damaged is gone: the next one opens the mended face.
        {"cut short, then restored in place", cutShort, restoreInPlace, {changed, damaged}},
        {"cut short, then replaced by a new file", cutShort, replaceByNewFile, {changed, damaged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreInPlace();
        BackgroundProgram watch = startWatch();
        ASSERT_TRUE(healed(watch));
        if (c.broken) {
            // While the face stays broken, the previous picture stays.
            const std::string before = picture();
            c.broken();
            newSnapshot("while the face is broken");
            ASSERT_TRUE(waitUntil([&] { return linesOf(watch.err()).size() == 2; }, healDeadline))
                << watch.err();
            EXPECT_EQ(picture(), before) << watch.err();
        }
        c.mended();
        newSnapshot("once the face is mended");
        EXPECT_TRUE(healed(watch));
        EXPECT_EQ(linesOf(watch.err()), c.said);
        EXPECT_EQ(watch.stop(), 0) << watch.err();
    }
}

// A face cut short while a drawing reads it faults (SIGBUS) in the drawing child: the child
// names the face, the drawing is made again by a service that opens the fonts anew, and that one
// finds the face damaged, until it is mended.
TEST_F(WatchHeals, AFontFileCutShortDuringADrawingIsNamedAndMended) {
    const std::filesystem::path regular = fonts / "Inter-Regular.otf";
    BackgroundProgram watch = startWatch();
    ASSERT_TRUE(healed(watch));
    const std::string before = picture();
    const pid_t child = drawingChild(watch, "a new headline in new glyphs: Wxyzq 0987");
    ASSERT_GT(child, 0);
    std::filesystem::resize_file(regular, 4096);
    testing::signalProcess(child, SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return linesOf(watch.err()).size() == 2; }, healDeadline))
        << watch.err();
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(linesOf(watch.err()),
              (std::vector<std::string>{
                  "tirelo-widgets: the font file " + regular.string() +
                      " was cut short while it was read; drawing again",
                  "tirelo-widgets: drawing failed: the font file " + regular.string() +
                      " is damaged (cut short): reinstall the Debian package fonts-inter; "
                      "keeping the previous pictures until the next reload or change"}));

    std::filesystem::copy_file(interFolder / "Inter-Regular.otf", regular,
                               std::filesystem::copy_options::overwrite_existing);
    newSnapshot("once the face is mended");
    EXPECT_TRUE(healed(watch));
    EXPECT_EQ(watch.stop(), 0) << watch.err();
}

} // namespace
} // namespace tirelo
