// The desktop when things go wrong under it (Xvfb and openbox at GDK_SCALE=2): its drawing
// processes killed, a font file written over, its drawing program gone. The windows keep their
// pictures meanwhile, and afterwards show what a fresh `render` draws from the same data and
// fonts; the error stream says what happened in one line each.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "desktop/x11_desktop.h"
#include "support/inter_fonts.h"

namespace tirelo::testing {
namespace {

// A restart of the drawing service loads the fonts and draws the sample before it draws.
constexpr std::chrono::milliseconds healDeadline{10000};

// The lines of `text` that start with "tirelo-widgets: " (--verbose says more).
std::vector<std::string> messagesIn(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with("tirelo-widgets: ")) {
            lines.push_back(line);
        }
    }
    return lines;
}

class X11Heals : public X11Desktop {
  public:
    pid_t service() const {
        pid_t found = -1;
        waitUntil([&] {
            const std::vector<pid_t> children = childrenOf(program->process().pid());
            found = children.size() == 1 ? children.front() : -1;
            return found > 0;
        });
        return found;
    }

    // The service's one child, waiting for a request.
    pid_t waitingChild() const {
        const pid_t drawing = service();
        pid_t found = -1;
        waitUntil([&] {
            const std::vector<pid_t> children = childrenOf(drawing);
            found = children.size() == 1 && sleepingIn(children.front(), SYS_recvmsg)
                        ? children.front()
                        : -1;
            return found > 0;
        });
        return found;
    }

    // A snapshot that draws every widget differently from the sample and from the one before.
    void newSnapshot() {
        ++snapshots_;
        const std::string json = readText(folder / "data/widget.json");
        program->writeSnapshot(std::regex_replace(
            json, std::regex(R"re("(available|headline|upcomingTotal)": "[^"]*")re"),
            "\"$1\": \"" + std::to_string(1000 + snapshots_) + " €\""));
    }

    // Whether every window shows, within the deadline, what a fresh render draws now.
    bool showsAFreshRender() const {
        const char* suffixes[] = {"reste-a-vivre", "budget", "a-venir"};
        const char* titles[] = {"Reste à vivre", "Budget du mois", "À venir"};
        std::vector<std::shared_ptr<const Picture>> fresh;
        for (const char* suffix : suffixes) {
            fresh.push_back(program->rendered(suffix, 2));
        }
        return waitUntil(
            [&] {
                const auto shown = windows();
                for (std::size_t i = 0; i < 3; ++i) {
                    const auto found = shown.find(titles[i]);
                    const auto pixels =
                        found == shown.end() ? nullptr : windowPixels(found->second.id);
                    if (!pixels || !fresh[i] || differingPixels(*pixels, 0, 0, *fresh[i]) != 0) {
                        return false;
                    }
                }
                return true;
            },
            healDeadline);
    }

    // The pixels of every window now, by title.
    std::map<std::string, std::shared_ptr<const Picture>> shownPictures() const {
        std::map<std::string, std::shared_ptr<const Picture>> pictures;
        for (const auto& [title, window] : windows()) {
            pictures[title] = windowPixels(window.id);
        }
        return pictures;
    }

    bool samePictures(const std::map<std::string, std::shared_ptr<const Picture>>& a,
                      const std::map<std::string, std::shared_ptr<const Picture>>& b) const {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [title, picture] : a) {
            const auto other = b.find(title);
            if (other == b.end() || !picture || !other->second ||
                differingPixels(*picture, 0, 0, *other->second) != 0) {
                return false;
            }
        }
        return true;
    }

    TempFolder folder;
    std::unique_ptr<DesktopProgram> program = std::make_unique<DesktopProgram>(folder);

  private:
    int snapshots_ = 0;
};

TEST_F(X11Heals, AKilledDrawingProcessIsStartedAgainAndTheWindowsKeepTheirPictures) {
    struct Case {
        const char* name;
        std::function<void(X11Heals&)> fault; // then a new snapshot
        std::string said;
    };
    const Case cases[] = {
        {"the drawing service",
         [](X11Heals& test) {
             // Started again at once, before anything is asked of it; the windows stay as they
             // were.
             const auto pictures = test.shownPictures();
             testing::signalProcess(test.service(), SIGKILL);
             ASSERT_TRUE(waitUntil([&] {
                 return test.program->errors().find("starting it again") != std::string::npos;
             })) << test.program->errors();
             EXPECT_TRUE(test.samePictures(test.shownPictures(), pictures));
             test.newSnapshot();
         },
         "tirelo-widgets: the drawing service was killed (signal 9); starting it again"},
        {"the waiting child",
         [](X11Heals& test) {
             testing::signalProcess(test.waitingChild(), SIGKILL);
             test.newSnapshot();
         },
         "tirelo-widgets: the drawing process was killed (signal 9); drawing again"},
        {"a drawing child",
         [](X11Heals& test) {
             const pid_t child = test.waitingChild();
             const pid_t drawing = test.service();
             testing::signalProcess(child, SIGSTOP);
             test.newSnapshot();
             ASSERT_TRUE(waitUntil([&] { return pollingWithDeadline(drawing); }));
             testing::signalProcess(child, SIGKILL);
         },
         "tirelo-widgets: the drawing process was killed (signal 9); drawing again"},
    };
    program->start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(*program); })) << program->errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = messagesIn(program->errors()).size();
        c.fault(*this);
        EXPECT_TRUE(showsAFreshRender()) << program->errors();
        const std::vector<std::string> said = messagesIn(program->errors());
        ASSERT_EQ(said.size(), before + 1) << program->errors();
        EXPECT_EQ(said.back(), c.said);
    }
    program->process().signal(SIGTERM);
    EXPECT_EQ(program->process().exitWithin(std::chrono::seconds(2)), 0) << program->errors();
}

// Fonts from a private folder, one face written over in place while the desktop runs: the next
// drawing opens the fonts anew and draws with the face as it is now.
TEST_F(X11Heals, AFaceWrittenOverInPlaceIsDrawnAsItIsNow) {
    TempFolder fonts;
    if (!testing::copyInter(fonts.path())) {
        GTEST_SKIP() << "Inter is not installed";
    }
    // The desktop and the test's renders alike draw with the private folder.
    ::setenv("TIRELO_FONT_DIR", fonts.path().c_str(), 1);
    program->start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(*program); })) << program->errors();
    std::filesystem::copy_file(interFolder / "Inter-Bold.otf", fonts / "Inter-Regular.otf",
                               std::filesystem::copy_options::overwrite_existing);
    newSnapshot();
    EXPECT_TRUE(showsAFreshRender()) << program->errors();
    ::unsetenv("TIRELO_FONT_DIR");
    EXPECT_EQ(messagesIn(program->errors()),
              std::vector<std::string>{"tirelo-widgets: the font file " +
                                       (fonts / "Inter-Regular.otf").string() +
                                       " changed; drawing again"});
    program->process().signal(SIGTERM);
    EXPECT_EQ(program->process().exitWithin(std::chrono::seconds(2)), 0) << program->errors();
}

// The desktop host's executable beside a `tirelo-widgets` the test can take away: a drawing
// program that cannot be started is tried again after growing waits, the windows keep their
// pictures, and only the fourth failure in a row ends the desktop, in one line.
TEST_F(X11Heals, ADrawingProgramThatCannotStartIsTriedAgainThenEndsTheDesktop) {
    TempFolder installed;
    const std::filesystem::path host = installed / "libexec/tirelo-widgets/tirelo-widgets-desktop";
    const std::filesystem::path drawingProgram = installed / "bin/tirelo-widgets";
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::create_directories(drawingProgram.parent_path());
    std::filesystem::copy_file(std::filesystem::path(TIRELO_PROGRAM).parent_path().parent_path() /
                                   "libexec/tirelo-widgets/tirelo-widgets-desktop",
                               host);
    std::filesystem::create_symlink(TIRELO_PROGRAM, drawingProgram);
    program->start(environment(), {}, host.string());
    ASSERT_TRUE(waitUntil([&] { return allShown(*program); })) << program->errors();
    const auto pictures = shownPictures();

    // Gone for one start: the next, a second later, draws again.
    std::filesystem::remove(drawingProgram);
    testing::signalProcess(service(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] {
        return program->errors().find("trying again in 1 s") != std::string::npos;
    })) << program->errors();
    EXPECT_TRUE(samePictures(shownPictures(), pictures)) << "the windows lost their pictures";
    std::filesystem::create_symlink(TIRELO_PROGRAM, drawingProgram);
    newSnapshot();
    EXPECT_TRUE(showsAFreshRender()) << program->errors();

    // Gone for good: four failed starts in a row (at once, then after 1 s, 5 s and 30 s).
    std::filesystem::remove(drawingProgram);
    testing::signalProcess(service(), SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(program->process().exitWithin(std::chrono::seconds(60)), 2) << program->errors();
    EXPECT_GE(std::chrono::steady_clock::now() - killed, std::chrono::seconds(36));
    EXPECT_EQ(messagesIn(program->errors()).back(),
              "tirelo-widgets: cannot start the drawing service (4 times in a row): the drawing "
              "process ended (status 127)");
}

// One desktop per display and user, whatever folders the environment names: a second start with
// another runtime folder, or none, names the first's process and leaves.
TEST_F(X11Heals, ASecondStartWithAnyRuntimeFolderNamesTheFirstAndLeaves) {
    program->start(environment());
    ASSERT_TRUE(waitUntil([&] { return allShown(*program); })) << program->errors();
    TempFolder otherRun;
    ::chmod(otherRun.path().c_str(), 0700);
    for (const std::string& runtime : {otherRun.path().string(), std::string()}) {
        SCOPED_TRACE(runtime.empty() ? "no runtime folder" : "another runtime folder");
        DesktopProgram second(folder);
        Environment environment = this->environment();
        environment["XDG_RUNTIME_DIR"] = runtime; // empty: unset
        environment["XDG_CACHE_HOME"] = (otherRun / "cache").string();
        second.start(environment);
        EXPECT_EQ(second.process().exitWithin(std::chrono::seconds(10)), 2);
        EXPECT_EQ(messagesIn(second.errors()),
                  std::vector<std::string>{"tirelo-widgets: the widgets are already on display " +
                                           server_->display() + " (process " +
                                           std::to_string(program->process().pid()) + ")"});
    }
    EXPECT_EQ(windows().size(), 3u);
    program->process().signal(SIGTERM);
    EXPECT_EQ(program->process().exitWithin(std::chrono::seconds(2)), 0) << program->errors();
}

// No folder it could write at all (no runtime folder, no home, no settings folder): the widgets
// show all the same, one line says their places will not be kept, and a drag says nothing more.
TEST_F(X11Heals, WithNoWritableFolderTheWidgetsShowAndOneLineSaysSo) {
    Environment nowhere = environment();
    nowhere["XDG_RUNTIME_DIR"] = "";
    nowhere["XDG_CONFIG_HOME"] = "/proc/tirelo-nowhere/config";
    nowhere["XDG_CACHE_HOME"] = "/proc/tirelo-nowhere/cache";
    nowhere["HOME"] = "/proc/tirelo-nowhere";
    program->start(nowhere);
    ASSERT_TRUE(waitUntil([&] { return allShown(*program); })) << program->errors();
    const std::vector<std::string> said{
        "tirelo-widgets: the widgets' places and which are shown will not be kept: cannot write "
        "/proc/tirelo-nowhere/config/tirelo-widgets: No such file or directory"};
    EXPECT_EQ(messagesIn(program->errors()), said);

    const X11Window budget = windows().at("Budget du mois");
    drag(budget.x + 100, budget.y + 100, -800, 200); // to the free left side
    ASSERT_TRUE(waitUntil([&] { return windows().at("Budget du mois").x != budget.x; }))
        << program->errors();
    EXPECT_EQ(messagesIn(program->errors()), said);
    program->process().signal(SIGTERM);
    EXPECT_EQ(program->process().exitWithin(std::chrono::seconds(2)), 0) << program->errors();
}

} // namespace
} // namespace tirelo::testing
