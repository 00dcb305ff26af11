// Landlock confinement, tried in a child process so that this test program stays free.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/drawing_confinement.h"
#include "app/picture_folder.h"
#include "app/tirelo_widget_bundle.h"
#include "timeline/data_files.h"
#include "support/temp_folder.h"

namespace tirelo {
namespace {

using testing::TempFolder;

// Runs `probe` in a child after `confine` and returns what the child wrote: "" when every
// check held, "skip: ..." when the kernel cannot confine, else the failed checks.
std::string inConfinedChild(const std::function<ConfinementResult()>& confine,
                            const std::function<std::string()>& probe) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "cannot make a pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const ConfinementResult result = confine();
        const std::string report =
            result.confined() ? probe() : "skip: " + result.describe();
        [[maybe_unused]] const ssize_t written = ::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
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

TEST_F(Confinement, DrawingWorksAndEverythingElseIsOutOfReach) {
    const std::string report = inConfinedChild(
        [&] { return confineDrawing(data.path(), out.path()); },
        [&] {
            std::ostringstream failed;
            auto check = [&](bool held, const char* what) {
                if (!held) {
                    failed << what << "; ";
                }
            };
            check(loadWidgetData(DataFolder::at(data.path())).has_value(),
                  "the snapshot cannot be read");
            check(loadMascot(DataFolder::at(data.path())) != nullptr,
                  "the mascot cannot be read");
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
            check(openError("/etc/passwd", O_RDONLY) == EACCES, "/etc/passwd can be read");
            check(openError(elsewhere / "secret.txt", O_RDONLY) == EACCES,
                  "a file outside the data folder can be read");
            check(openError(elsewhere / "new.txt", O_WRONLY | O_CREAT) == EACCES,
                  "a file can be made outside the output folder");
            check(openError(data / "widget.json", O_WRONLY) == EACCES,
                  "the snapshot can be written");
            check(::mkdir((out / "folder").c_str(), 0755) != 0,
                  "a folder can be made in the output folder");
            return failed.str();
        });
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << "this kernel cannot confine: " << report;
    }
    EXPECT_EQ(report, "");
}

TEST_F(Confinement, ConfiningOnlyWritesLeavesReadingAlone) {
    const std::string report = inConfinedChild(
        [&] {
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
        [&] { return confineDrawing(data / "not-yet", out.path()); },
        [&] {
            return openError(data / "widget.json", O_RDONLY) == EACCES
                       ? std::string()
                       : std::string("the folder above the missing data folder can be read");
        });
    if (report.starts_with("skip: ")) {
        GTEST_SKIP() << "this kernel cannot confine: " << report;
    }
    EXPECT_EQ(report, "");

    const std::string refused = inConfinedChild(
        [&] { return confineDrawing(data.path(), out / "missing"); }, [] { return ""; });
    EXPECT_TRUE(refused.starts_with("skip: running unconfined")) << refused;
}

} // namespace
} // namespace tirelo
