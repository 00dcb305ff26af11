// Font files that change under a process: a face cut short is refused by name with its package,
// and a face whose file was written over or replaced since it was opened is noticed. Each case
// runs in a child with a private copy of Inter (TIRELO_FONT_DIR), as the faces are process-wide.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/inter_fonts.h"
#include "support/temp_folder.h"
#include "toolkit/text_engine.h"
#include "toolkit/text_measurer.h"

namespace tirelo {
namespace {

using testing::interFolder;
using testing::TempFolder;

// Runs `check` in a child that draws with the fonts of `fonts`; answers what it wrote.
std::string inChild(const std::filesystem::path& fonts, const std::function<std::string()>& check) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    // The child leaves through _exit(), so it never returns into the test runner and runs no exit
    // handlers inherited from the parent. The folder is set before check() runs, because the first
    // use of the fonts must already find it.
    if (child == 0) {
        ::close(pipe[0]);
        ::setenv("TIRELO_FONT_DIR", fonts.c_str(), 1);
        const std::string said = check();
        const bool written =
            ::write(pipe[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[512];
    // read() answers 0 only when no write end is open, which is why the parent has closed its own.
    // The pipe is emptied before waitpid(), or a child with a long answer could block on a full
    // pipe while the parent waits for it.
    for (ssize_t got = 0; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

// Turns success into a word as well, so that several results can be joined in one string and sent
// through the pipe.
std::string reasonOf(const Status& status) {
    return status ? "ok" : status.reason();
}

// Gives each test its own copy of the fonts, so that cutting, replacing and removing files leaves
// the installed ones alone. A skip in SetUp() also skips the test's body.
class FontHealth : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::copyInter(fonts.path())) {
            GTEST_SKIP() << "Inter is not installed";
        }
    }
    std::filesystem::path regular() const { return fonts / "Inter-Regular.otf"; }
    TempFolder fonts;
};

TEST_F(FontHealth, AFaceCutShortIsNamedWithThePackageToReinstall) {
    // The cut is made before the child starts, so the damage is met on opening the face and not
    // later under a mapping.
    std::filesystem::resize_file(regular(), std::filesystem::file_size(regular()) / 2);
    EXPECT_EQ(inChild(fonts.path(), [] { return reasonOf(fontsAvailable()); }),
              "the font file " + regular().string() +
                  " is damaged (cut short): reinstall the Debian package fonts-inter");
}

TEST_F(FontHealth, AFaceWhoseFileChangedSinceItWasOpenedIsNamed) {
    struct Case {
        const char* name;
        // Runs in the child between two checks, but works on the folder shared with the parent, so
        // its effect outlasts the child.
        std::function<void(const TempFolder&)> change;
        bool noticed;
    };
    const Case cases[] = {
        {"nothing", [](const TempFolder&) {}, false},
        {"a face it never opened written over",
         [](const TempFolder& fonts) {
             std::filesystem::copy_file(fonts / "Inter-Bold.otf", fonts / "Inter-Italic.otf",
                                        std::filesystem::copy_options::overwrite_existing);
         },
         false},
        {"written over in place",
         [](const TempFolder& fonts) {
             // Written into the existing file, so the path still leads to the file the child
             // opened, now with other bytes.
             std::filesystem::copy_file(fonts / "Inter-Bold.otf", fonts / "Inter-Regular.otf",
                                        std::filesystem::copy_options::overwrite_existing);
         },
         true},
        {"replaced by a new file",
         [](const TempFolder& fonts) {
             // The new file has the same bytes and takes the old name by a rename, so comparing
             // contents or sizes would not notice it.
             std::filesystem::copy_file(fonts / "Inter-Regular.otf", fonts / "new.otf");
             std::filesystem::rename(fonts / "new.otf", fonts / "Inter-Regular.otf");
         },
         true},
        {"removed",
         [](const TempFolder& fonts) { std::filesystem::remove(fonts / "Inter-Regular.otf"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the regular face back before each case, as the case before may have altered or
        // removed it. The italic one may stay overwritten, since no case expects that to be
        // noticed.
        std::filesystem::copy_file(interFolder / "Inter-Regular.otf", regular(),
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string said = inChild(fonts.path(), [&] {
            // The order matters: the faces must be opened before the change, and the check before
            // it shows that an untouched file is not reported.
            const Status opened = fontsAvailable();
            const Status before = fontFilesUnchanged();
            c.change(fonts);
            return reasonOf(opened) + ", " + reasonOf(before) + ", " +
                   reasonOf(fontFilesUnchanged());
        });
        // Only the third part differs between cases. The two before it must be "ok" in all of
        // them.
        EXPECT_EQ(said, "ok, ok, " + (c.noticed ? "the font file " + regular().string() + " changed"
                                                : std::string("ok")));
    }
}

// A face's file cut short after the face was opened faults where its pages are gone; the
// fault's address names the file, in the signal handler that catches it.
TEST_F(FontHealth, AFaceCutShortUnderAReaderIsNamedByTheFaultsAddress) {
    const std::string said = inChild(fonts.path(), [this]() -> std::string {
        if (!fontsAvailable()) {
            return "no fonts";
        }
        (void)textMeasurer().measure(StyledText{"Budget", 12, Font::Weight::regular, false},
                                     std::nullopt, 1);
        // Static, because the signal handler below is a plain function pointer and can capture
        // nothing.
        static int pipe[2];
        if (::pipe(pipe) != 0) {
            return "no pipe";
        }
        // The measuring above has put the face into use. Reading a mapped page that now lies
        // wholly past the end of the file raises SIGBUS.
        std::filesystem::resize_file(regular(), 4096);
        // A second child takes the fault, so that this one lives on to report it. It inherits the
        // opened faces, and its text has characters the first measuring did not use, to make it
        // read more of the file.
        if (::fork() == 0) {
            struct sigaction busError {};
            // Without this flag the handler would not be given the siginfo_t that holds the
            // fault's address.
            busError.sa_flags = SA_SIGINFO;
            busError.sa_sigaction = [](int, siginfo_t* info, void*) {
                // Only calls allowed in a signal handler belong here, since the fault may strike
                // while the measuring code holds a lock or is allocating memory. That is why the
                // name goes out by write() and the process ends by _exit().
                const char* path = fontFileAt(info->si_addr);
                const char* named = path != nullptr ? path : "a fault outside the faces";
                const ssize_t written = ::write(pipe[1], named, std::strlen(named));
                ::_exit(written > 0 ? 0 : 1);
            };
            ::sigaction(SIGBUS, &busError, nullptr);
            (void)textMeasurer().measure(
                StyledText{"Quel texte nouveau, wxyz 0123", 12, Font::Weight::regular, false},
                std::nullopt, 1);
            ::_exit(2);
        }
        ::close(pipe[1]);
        // Zeroed, and read with one byte less than its size, so the name always ends in a zero.
        char path[600] = {};
        // If no fault comes, the second child exits without writing, read() returns 0 and the
        // answer is "no fault".
        const bool named = ::read(pipe[0], path, sizeof path - 1) > 0;
        ::wait(nullptr);
        return named ? path : "no fault";
    });
    EXPECT_EQ(said, regular().string());
}

} // namespace
} // namespace tirelo
