// Landlock confinement, tried in a child process so that this test program stays free.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/picture_folder.h"
#include "support/temp_folder.h"
#include "timeline/data_files.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using testing::TempFolder;

// Runs `probe` in a child after `confine` and returns what the child answered: "" when every
// check held, "skip: ..." when the kernel offers no Landlock, "refused: ..." when it refused the
// rules, else the failed checks.
std::string inConfinedChild(const std::function<ConfinementResult()>& confine,
                            const std::function<std::string()>& probe) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "cannot make a pipe";
    }
    // The child works on a copy of this process: whatever `confine` and `probe` change in captured
    // variables stays there, and the report written to the pipe is what comes back.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const ConfinementResult result = confine();
        // Without a Landlock version, the kernel (or a container) offers none.
        const std::string report = result.confined() ? probe()
                                   : result.abi == 0 ? "skip: " + result.describe()
                                                     : "refused: " + result.describe();
        // The parent sees a failed write as an empty or short report, so the result is not looked
        // at here. `_exit` then ends the child without running the test program's exit handlers or
        // flushing its copied stdio buffers a second time.
        [[maybe_unused]] const ssize_t written = ::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    // Ends when `read` returns 0, which needs every write end closed; the parent has closed its
    // own above, else it would wait for itself. Reading comes before `waitpid`, because a child
    // whose report filled the pipe could not exit until someone read it.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal, such as on a segmentation fault, counts as a crash whatever it
    // wrote before.
    if (!WIFEXITED(status)) {
        return "the child crashed: " + report;
    }
    return report;
}

// errno of opening `path` with `flags`, 0 when it opened.
int openError(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

// Three folders with different rights: the tests let the child read `data` and write in `out`, and
// name `elsewhere` in no rule, so that it stands for the rest of the disk.
class Confinement : public ::testing::Test {
  protected:
    void SetUp() override {
        data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
        data.copy(testing::fixtures() / "app" / "mascot.png", "widget-mascotte.png");
        elsewhere.write("secret.txt", "not for the widgets");
    }
    TempFolder data;
    TempFolder out;
    TempFolder elsewhere;
};

// A confined drawing reaches no TCP port and signals no process but itself and its children,
// where the kernel can refuse them (Landlock 4 for the network, 6 for signals).
TEST_F(Confinement, NetworkAndForeignSignalsAreRefused) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, which lets the kernel choose a free one; `getsockname` then writes the
    // chosen port into the same structure for the child to connect to.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Set and read within the child; the parent's own copy stays 0, which is why a version too low
    // travels back as text, such as "abi 3".
    int abi = 0;
    const std::string report = inConfinedChild(
        [&] {
            const ConfinementResult result = confineDrawing(data.path(), out.path()).value();
            abi = result.abi;
            return result;
        },
        [&] {
            if (abi < 4) {
                return "abi " + std::to_string(abi);
            }
            std::string failed;
            {
                const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0) {
                    failed += "a local TCP port can be reached; ";
                }
            }
            // Signal 0 delivers nothing and only asks whether sending is allowed. The parent lies
            // outside the child's confinement; with versions 4 and 5 this check is left out.
            if (abi >= 6 && ::kill(::getppid(), 0) == 0) {
                failed += "a process outside can be signalled; ";
            }
            return failed;
        });
    ::close(listener);
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << report;
    }
    if (report.starts_with("abi ")) {
        GTEST_SKIP() << "Landlock " << report << " cannot refuse the network (4 needed)";
    }
    // Catches the "refused: " reports too: only "skip: " and "abi " lead to a skip.
    EXPECT_EQ(report, "");
}

TEST_F(Confinement, DrawingWorksAndEverythingElseIsOutOfReach) {
    const std::string report = inConfinedChild(
        [&] { return confineDrawing(data.path(), out.path()).value(); },
        [&] {
            std::ostringstream failed;
            // Gathers the failures instead of stopping at the first. A gtest expectation failing
            // in the child would not count in the parent, so the outcome has to travel as text.
            auto check = [&](bool held, const char* what) {
                if (!held) {
                    failed << what << "; ";
                }
            };
            check(loadWidgetData(DataFolder::at(data.path())).has_value(),
                  "the snapshot cannot be read");
            check(loadMascot(DataFolder::at(data.path())) != nullptr, "the mascot cannot be read");
            const TireloProvider provider(DataFolder::at(data.path()),
                                          [] { return std::chrono::system_clock::now(); });
            std::ostringstream sink;
            std::ostringstream errors;
            const CommandOutput io{sink, errors};
            PictureFolder pictures({out.path()}, io);
            const Result<DrawingReport> drawn = drawWidgets(
                TireloWidgetBundle{}.body(provider).widgets(), DrawingOptions{.scale = 1}, pictures,
                [] { return std::chrono::system_clock::now(); });
            check(drawn.ok() && errors.str().empty(), "the widgets cannot be drawn");
            check(std::filesystem::exists(out / "a-venir.png"), "no picture was written");
            // EACCES is asked for by name: a missing file would give ENOENT, and a plain "it
            // failed" would let that pass as confinement.
            check(openError("/etc/passwd", O_RDONLY) == EACCES, "/etc/passwd can be read");
            check(openError(elsewhere / "secret.txt", O_RDONLY) == EACCES,
                  "a file outside the data folder can be read");
            check(openError(elsewhere / "new.txt", O_WRONLY | O_CREAT) == EACCES,
                  "a file can be made outside the output folder");
            check(openError(data / "widget.json", O_WRONLY) == EACCES,
                  "the snapshot can be written");
            // The output folder takes new files, as the picture above shows, but not new folders.
            check(::mkdir((out / "folder").c_str(), 0755) != 0,
                  "a folder can be made in the output folder");
            return failed.str();
        });
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << "this kernel cannot confine: " << report;
    }
    EXPECT_EQ(report, "");
}

TEST_F(Confinement, FallbackFacesAreReadableAndNoOtherFont) {
    // Texts in other scripts open their faces after confinement, when first drawn.
    const std::string scripts = "☕ Café 咖啡 مقهى קפה กาแฟ कॉफ़ी Սրճարան კაფე காபி ቡና";
    // The parent calls this after the child has answered. Measuring first could load the fallback
    // faces before the fork, and the child would inherit them without opening a file under the
    // rules.
    const auto widthOf = [&] {
        return std::to_string(
            textMeasurer().measure({scripts, 12.5, Font::Weight::medium, false}, {}, 1).size.width);
    };
    const std::string report = inConfinedChild(
        [&] { return confineDrawing(data.path(), out.path()).value(); },
        [&] {
            std::string failed;
            for (const char* face : {"/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf",
                                     "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
                if (openError(face, O_RDONLY) != 0) {
                    failed += std::string(face) + " cannot be read; ";
                }
            }
            // Fonts outside the folders the engine opens faces from.
            if (openError("/usr/share/fonts", O_RDONLY | O_DIRECTORY) != EACCES) {
                // A Landlock grant covers a folder and everything below it, so a refusal at the
                // top shows that the grants were given further down.
                failed += "the other fonts can be read; ";
            }
            // Failures come before the width, so one of them is enough to break the comparison
            // with the unconfined width.
            return failed + "width " + widthOf();
        });
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << "this kernel cannot confine: " << report;
    }
    // The same width as unconfined: every face was found (missing ones would draw boxes).
    EXPECT_EQ(report, "width " + widthOf());
}

TEST_F(Confinement, ConfiningOnlyWritesLeavesReadingAlone) {
    const std::string report = inConfinedChild(
        [&] {
            // Without read rules the output folder is the one place named: reading stays open
            // while writing is limited to that folder.
            ConfinementPlan plan;
            plan.writable.push_back(out.path());
            plan.restrictReads = false;
            return confineProcess(plan);
        },
        [&] {
            std::string failed;
            if (openError(elsewhere / "secret.txt", O_RDONLY) != 0) {
                failed += "reading was confined; ";
            }
            if (openError(elsewhere / "new.txt", O_WRONLY | O_CREAT) != EACCES) {
                failed += "a file can be made outside the output folder; ";
            }
            if (openError(out / "new.txt", O_WRONLY | O_CREAT) != 0) {
                failed += "no file can be made in the output folder; ";
            }
            return failed;
        });
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << "this kernel cannot confine: " << report;
    }
    EXPECT_EQ(report, "");
}

TEST_F(Confinement, AMissingDataFolderIsLeftOutAndAMissingOutputFolderRefused) {
    const std::string report = inConfinedChild(
        [&] { return confineDrawing(data / "not-yet", out.path()).value(); },
        [&] {
            // widget.json exists, so EACCES comes from the rules: a grant for the missing folder
            // must not fall back to its parent.
            return openError(data / "widget.json", O_RDONLY) == EACCES
                       ? std::string()
                       : std::string("the folder above the missing data folder can be read");
        });
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << "this kernel cannot confine: " << report;
    }
    EXPECT_EQ(report, "");

    // A kernel without Landlock has left the test above, so an unconfined result here has another
    // cause. The probe would run only if the missing folder were accepted, and its answer would
    // then fail the check below.
    const std::string refused =
        inConfinedChild([&] { return confineDrawing(data.path(), out / "missing").value(); },
                        [] { return "confined"; });
    EXPECT_TRUE(refused.starts_with("refused: running unconfined: cannot grant writing " +
                                    (out / "missing").string()))
        << refused;
}

} // namespace
} // namespace tirelo
