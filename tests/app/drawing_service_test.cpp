// The drawing service of `watch` and `desktop`: a warm drawing process with a child waiting,
// confined when the request comes; typed failures; nothing trusted from the other side.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/drawing/drawing_service.h"
#include "support/polling.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "system/channel.h"
#include "system/sealed_file.h"

namespace tirelo {
namespace {

using testing::childrenOf;
using testing::TempFolder;
using testing::waitUntil;

// Starts real drawing services and drives them through a request, a wait on the service's
// descriptor and finish, then compares the pictures, texts, fault codes and reasons that come
// back. A service has at most one request under way, so a drawing is finished before the next is
// asked for. Some tests reach behind the service to its waiting child, found by process id, to
// stop it, kill it or list its descriptors. Others change the drawing side itself, with a function
// that sends forged replies or a kernel filter that refuses the confinement. The requests name a
// single widget, so a good answer holds one picture.
DrawingOptions budgetAt(int scale) {
    DrawingOptions options;
    options.widgets = {"budget"};
    options.scale = scale;
    return options;
}

// The child now waiting; one that answered before may still be ending beside it.
pid_t waitingChild(pid_t service) {
    // Kept across calls and tests, so a child is handed out once and the next call waits for its
    // successor. When none appears in time the answer is -1, which callers must rule out before
    // using it as a process id.
    static std::set<pid_t> seen;
    pid_t child = -1;
    waitUntil([&] {
        for (const pid_t candidate : childrenOf(service)) {
            if (!seen.contains(candidate)) {
                child = candidate;
                return true;
            }
        }
        return false;
    });
    seen.insert(child);
    return child;
}

bool landlockAvailable() {
    // With no attributes, size 0 and this flag, the call creates nothing and returns the version
    // of the interface, 1 or more; it returns -1 where Landlock is missing or disabled.
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
}

// Waits for the answer (at most the default wait) and reads it.
Result<DrawingAnswer> answerOf(DrawingService& service) {
    pollfd ready{service.descriptor(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(testing::stretched(std::chrono::seconds(10)).count())) !=
        1) {
        // Covers both a timeout (0) and an error of poll (-1); finish is not called, so the
        // request stays under way.
        return Failure{"no answer"};
    }
    return service.finish();
}

class DrawingServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { data.copy(testing::fixtures() / "app" / "widget.json", "widget.json"); }
    // The default limit is far above the 10 s that answerOf waits before stretching, so only a
    // test that passes a shorter one is meant to meet it.
    DrawingService start(std::chrono::milliseconds timeLimit = std::chrono::seconds(120)) {
        Result<DrawingService> service =
            DrawingService::start(servedHere({DataFolder::at(data.path()), timeLimit, false}));
        if (!service) {
            ADD_FAILURE() << service.reason();
            // ADD_FAILURE does not leave the function, an ASSERT cannot be used in one that
            // returns a value, and there is no service to return.
            std::abort();
        }
        return std::move(service).value();
    }
    TempFolder data;
};

TEST_F(DrawingServiceTest, AnswersEachRequestWithThePicturesAndTextsAsked) {
    DrawingService service = start();
    // Both rounds use the same service, so the second also shows that it is ready again after an
    // answer; widths of 170 and 340 tell the two answers apart.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(service.request(budgetAt(scale), DrawingSink::Takes::pixels));
        // The refusal must leave the first request intact: its answer is read next.
        EXPECT_FALSE(service.request(budgetAt(scale), DrawingSink::Takes::pixels))
            << "a second request while one is under way";
        const Result<DrawingAnswer> answer = answerOf(service);
        ASSERT_TRUE(answer) << answer.reason();
        ASSERT_EQ(answer->widgets.size(), 1u);
        EXPECT_EQ(answer->widgets[0].suffix, "budget");
        EXPECT_FALSE(answer->widgets[0].texts.empty());
        const auto& pixels = std::get<AnsweredPixels>(answer->widgets[0].drawing);
        EXPECT_EQ(pixels.width, 170 * scale);
        EXPECT_TRUE(answer->reload.has_value());
    }
    DrawingOptions files = budgetAt(1);
    // Files after pixels on the same service: the form is chosen with each request, not at the
    // start.
    ASSERT_TRUE(service.request(files, DrawingSink::Takes::encodedFiles));
    const Result<DrawingAnswer> answer = answerOf(service);
    ASSERT_TRUE(answer) << answer.reason();
    EXPECT_TRUE(std::get<std::string>(answer->widgets.at(0).drawing).starts_with("\x89PNG"));
}

TEST_F(DrawingServiceTest, TheWaitingChildHoldsOnlyItsChannel) {
    DrawingService service = start();
    const pid_t child = waitingChild(service.process());
    ASSERT_GT(child, 0);
    const auto heldNow = [child] {
        std::set<std::string> held;
        // The child may close a descriptor between the listing and the reading of its link; with
        // an error code that gives a missing or empty entry instead of an exception.
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
            // Seven characters are enough to tell the targets apart and leave out the socket's
            // inode number, which differs between runs: "socket:[123]" becomes "socket:".
            held.insert(entry.path().filename().string() + " " +
                        std::filesystem::read_symlink(entry.path(), error).string().substr(0, 7));
        }
        return held;
    };
    // A child just forked still holds its parent's descriptors until it has closed them.
    const std::set<std::string> expected{"0 /dev/nu", "1 /dev/nu", "2 /dev/nu", "3 socket:"};
    // The result of the wait is not used, because the comparison after it prints both sets when
    // they differ.
    waitUntil([&] { return heldNow() == expected; });
    EXPECT_EQ(heldNow(), expected);
}

TEST_F(DrawingServiceTest, SaysWhyADrawingFailedAndDrawsTheNextOne) {
    struct Case {
        const char* name;
        int signal; // sent to the stopped child once the request is made (0: none)
        Code code;
        const char* reason;
    };
    // The limit is told in whole seconds, cut down rather than rounded: 1500 ms becomes "1 s". It
    // must also leave enough time for the ordinary drawing that follows each failure.
    DrawingService service = start(std::chrono::milliseconds(1500));
    for (const Case& c :
         {Case{"time limit", 0, Code::timeLimit, "stopped after 1 s"},
          // A crash: SIGILL rather than SIGSEGV, which the address sanitizer
          // catches and turns into an abort.
          Case{"crash", SIGILL, Code::killed, "the drawing process crashed (signal 4)"},
          Case{"killed", SIGKILL, Code::killed, "the drawing process was killed (signal 9)"}}) {
        SCOPED_TRACE(c.name);
        const pid_t child = waitingChild(service.process());
        ASSERT_GT(child, 0);
        // Stopped before the request is made, so the child cannot answer before its signal
        // arrives. With no signal it simply stays stopped until the time limit.
        testing::signalProcess(child, SIGSTOP);
        ASSERT_TRUE(service.request(budgetAt(1), DrawingSink::Takes::pixels));
        if (c.signal != 0) {
            testing::signalProcess(child, c.signal);
            // A stopped process acts on SIGILL only once it is continued; SIGKILL needs no such
            // help.
            testing::signalProcess(child, SIGCONT);
        }
        const Result<DrawingAnswer> answer = answerOf(service);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.code(), c.code);
        EXPECT_EQ(answer.reason(), c.reason);
        // A replacement must be waiting before the next request. This call also marks it as seen,
        // so the next round waits for the child that follows it.
        ASSERT_GT(waitingChild(service.process()), 0);
        ASSERT_TRUE(service.request(budgetAt(1), DrawingSink::Takes::pixels));
        EXPECT_TRUE(answerOf(service)) << "the drawing after a failure";
    }
}

TEST_F(DrawingServiceTest, EndsWithItsChildWithinASecondWhenClosedDuringADrawing) {
    // Declared outside the block because both processes are looked for after the service is gone.
    pid_t process = -1;
    pid_t child = -1;
    std::chrono::steady_clock::duration took{};
    {
        DrawingService service = start();
        process = service.process();
        child = waitingChild(process);
        ASSERT_GT(child, 0);
        testing::signalProcess(child, SIGSTOP); // a drawing that hangs
        ASSERT_TRUE(service.request(budgetAt(1), DrawingSink::Takes::pixels));
        // The drawing process has handed the request to its child and waits for the answer.
        ASSERT_TRUE(waitUntil([&] { return testing::pollingWithDeadline(process); }));
        // The inner block moves the service into `ending` and destroys it there, so the time taken
        // covers its destructor; only an emptied object is left for the outer brace.
        const auto start = std::chrono::steady_clock::now();
        { DrawingService ending = std::move(service); }
        took = std::chrono::steady_clock::now() - start;
    }
    EXPECT_LT(took, std::chrono::seconds(1));
    // Signal 0 sends nothing and only asks whether the process exists. An ended process that
    // nobody has waited for still counts as existing, so the drawing process must have been reaped
    // by now; its child is given some time to disappear.
    EXPECT_NE(::kill(process, 0), 0) << "the drawing process is still there";
    EXPECT_TRUE(waitUntil([&] { return ::kill(child, 0) != 0; })) << "its child is still there";
}

// A drawing process that lies: the asking side reads only what it asked for and checks every
// size before it allocates.
TEST(DrawingServiceAnswers, RefusesUnaskedForgedAndOversizedAnswers) {
    // Builds a reply by hand: four bytes of mark, four of fault, both in the machine's byte order,
    // then the text up to the end of the message. Fault 0 stands for success.
    const auto reply = [](std::uint32_t fault, const std::string& text) {
        std::string bytes(8, '\0');
        const std::uint32_t mark = 0x31525754;
        std::memcpy(bytes.data(), &mark, 4);
        std::memcpy(bytes.data() + 4, &fault, 4);
        return bytes + text;
    };
    const auto sealed = [](const std::string& bytes) {
        Result<Descriptor> file = makeSealedFile("test", bytes);
        return file ? std::move(file).value() : Descriptor();
    };
    const auto oversized = [] {
        Descriptor file(::memfd_create("test", MFD_ALLOW_SEALING));
        // Growing an empty memory file sets its size without filling it, so one byte past the
        // limit costs almost no memory. The seals are then added so that only the size is left to
        // refuse.
        EXPECT_EQ(::ftruncate(file.get(), static_cast<off_t>(largestAnswer) + 1), 0);
        ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
        return file;
    };
    // A 4096 × 4096 picture announced, with no pixels.
    std::string forged(4, '\0');
    const std::uint32_t answerMark = 0x31415754;
    std::memcpy(forged.data(), &answerMark, 4);
    // The literals contain zero bytes, so each is given its length; without it, "\x01\0\0\0" would
    // end after one byte. Numbers are little-endian: 06 00 00 00 is the length of "budget", and 00
    // 10 00 00 is 0x1000, or 4096.
    forged += std::string(12, '\0') + std::string("\x01\0\0\0", 4) + std::string("\x06\0\0\0", 4) +
              "budget" + std::string("\x01\0\0\0", 4) + std::string(8, '\0') +
              std::string(12, '\0') + std::string("\x01\0\0\0", 4) +
              std::string("\0\x10\0\0\0\x10\0\0\x01\0\0\0", 12);
    // Made without MFD_ALLOW_SEALING, so no seal can ever be added. It holds the same bytes as the
    // sealed forgery, which leaves the missing seals as the difference.
    Descriptor unsealed(::memfd_create("test", 0));
    (void)writeAll(unsealed.get(), forged);

    struct Case {
        const char* name;
        std::string bytes;
        // Borrowed from the descriptors declared above, which must outlive the loop; -1 sends no
        // file.
        int file;
        Code code;
    };
    Descriptor forgedFile = sealed(forged);
    Descriptor tooLarge = oversized();
    const std::vector<Case> cases = {
        {"a reply too short", "TW", -1, Code::malformed},
        {"a reply with a wrong mark", "XXXXXXXX", -1, Code::malformed},
        {"a success without a memory file", reply(0, ""), -1, Code::malformed},
        {"an unsealed memory file", reply(0, ""), unsealed.get(), Code::tooLarge},
        {"a memory file past the limit", reply(0, ""), tooLarge.get(), Code::tooLarge},
        {"a picture without its pixels", reply(0, ""), forgedFile.get(), Code::malformed},
        {"an unknown fault", reply(77, ""), -1, Code::malformed},
        {"a reply longer than any", reply(0, std::string(100'000, 'x')), -1, Code::malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A drawing process that says it is ready, sends something unasked, then answers the
        // request with the forged reply (exit status 1 when its socket refuses it).
        Result<DrawingService> service = DrawingService::start([&c, &reply](int socket) {
            // The conditions run in this order and stop at the first that fails: the readiness
            // that the start waits for, the unasked message, the wait for the request, then the
            // forged reply.
            if (!sendMessage(socket, reply(0, "ready")) || !sendMessage(socket, reply(0, "")) ||
                !receiveMessage(socket, largestRequest + 1) ||
                !sendMessage(socket, c.bytes, c.file)) {
                ::_exit(1);
            }
            (void)receiveMessage(socket, 1); // until the asking side closes
            ::_exit(0);
        });
        ASSERT_TRUE(service) << service.reason();
        // Unasked: discarded, and nothing is left to read (no spinning on it).
        EXPECT_FALSE(service->finish());
        pollfd ready{service->descriptor(), POLLIN, 0};
        EXPECT_EQ(::poll(&ready, 1, 0), 0);

        ASSERT_TRUE(service->request(budgetAt(1), DrawingSink::Takes::pixels));
        const Result<DrawingAnswer> answer = service->finish();
        EXPECT_FALSE(answer);
        EXPECT_EQ(answer.code(), c.code) << answer.reason();
        // Status 0 shows that every send went through, so the error above comes from the forged
        // reply and not from a process that gave up early.
        EXPECT_EQ(service->end(), "ended (status 0)") << "the forged reply was not sent whole";
    }
}

// The waiting child opens the data folder once and reads through what it opened: a writer that
// keeps switching a linked data folder between "/", a link loop and a folder whose snapshot
// links outside never gets the outside file drawn.
TEST_F(DrawingServiceTest, NeverDrawsAFileFromOutsideWhileTheLinkedFolderIsSwitched) {
    if (!landlockAvailable()) {
        GTEST_SKIP() << "the kernel offers no Landlock";
    }
    TempFolder place;
    place.copy(testing::fixtures() / "app" / "widget.json", "outside/widget.json");
    std::filesystem::create_directories(place / "trap");
    std::filesystem::create_symlink(place / "outside" / "widget.json",
                                    place / "trap" / "widget.json");
    // A link to its own name, so that opening anything through it fails.
    std::filesystem::create_symlink("loop", place / "loop");
    std::filesystem::create_symlink(place / "trap", place / "data");

    // What the outside file looks like when it is drawn.
    Result<DrawingService> reference = DrawingService::start(
        servedHere({DataFolder::at(place / "outside"), std::chrono::seconds(120)}));
    ASSERT_TRUE(reference) << reference.reason();
    ASSERT_TRUE(reference->request(budgetAt(1), DrawingSink::Takes::pixels));
    // The texts drawn from the outside file are the sign of a leak that each later answer is
    // compared with.
    const Result<DrawingAnswer> outside = answerOf(*reference);
    ASSERT_TRUE(outside) << outside.reason();

    Result<DrawingService> service = DrawingService::start(
        servedHere({DataFolder::at(place / "data"), std::chrono::seconds(120)}));
    ASSERT_TRUE(service) << service.reason();
    ASSERT_TRUE(service->request(budgetAt(1), DrawingSink::Takes::pixels));
    const Result<DrawingAnswer> trapped = answerOf(*service);
    ASSERT_TRUE(trapped) << trapped.reason();
    // If the two drew alike, every answer would count as a leak and the rounds below would prove
    // nothing.
    ASSERT_NE(trapped->widgets.at(0).texts, outside->widgets.at(0).texts)
        << "the outside file must draw differently from a missing one";

    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::vector<std::string> targets = {"/", "loop", (place / "trap").string()};
        // Takes the targets in turn: 0 is "/", 1 the loop, 2 the trap, 3 "/" again.
        for (std::size_t i = 0; !done; ++i) {
            std::error_code error;
            // The new link is made under another name and renamed over the old one, which replaces
            // it in one step, so `data` never goes missing. The error codes matter because an
            // exception leaving the thread would end the whole program.
            std::filesystem::create_symlink(targets[i % targets.size()], place / "data.new", error);
            std::filesystem::rename(place / "data.new", place / "data", error);
        }
    });
    int leaks = 0;
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(service->request(budgetAt(1), DrawingSink::Takes::pixels));
        const Result<DrawingAnswer> answer = answerOf(*service);
        // A failed answer is no leak: what a round gives depends on where the link pointed at that
        // moment, and only the outside texts count.
        if (answer && answer->widgets.at(0).texts == outside->widgets.at(0).texts) {
            ++leaks;
        }
    }
    // Must come before the join, since the writer runs until it sees this.
    done = true;
    writer.join();
    EXPECT_EQ(leaks, 0);
}

// Without Landlock's consent (a filter makes the kernel refuse the rules), the service does not
// start, as a child would not draw.
TEST_F(DrawingServiceTest, DrawsNothingWhenTheKernelRefusesTheConfinement) {
    if (!landlockAvailable()) {
        GTEST_SKIP() << "the kernel offers no Landlock";
    }
    // A filter cannot be removed once installed, so it goes into a forked process and spares the
    // other tests. That process reports through its exit status, because a failure recorded there
    // would not reach this one.
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        // Loads the number of the system call. If it is landlock_restrict_self, the jump skips 0
        // instructions and the call fails with EPERM; otherwise it skips 1 and the call is
        // allowed. Creating a ruleset therefore still works, and only applying it is refused.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_restrict_self, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // Without extra privileges, the kernel accepts a filter only after no_new_privs is set.
        // Both pass on to forked processes, so the service started below is under the filter too.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(3);
        }
        const Result<DrawingService> service = DrawingService::start(
            servedHere({DataFolder::at(data.path()), std::chrono::seconds(120)}));
        ::_exit(!service && service.code() == Code::notConfined &&
                        service.reason().starts_with("not confined: ")
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    // The exit status means something only if the process ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it started, or failed otherwise; 3: no filter";
}

} // namespace
} // namespace tirelo
