/*
 * Forks real children and checks how their holder waits for them, reports their end and cleans up
 * after them. A child is reaped once, by a wait that sees it end, by kill() or by the holder's
 * destruction; after a wait has reaped it, the holder keeps the status and gives -1 as its pid.
 * Tests that look at the process afterwards therefore copy the pid first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "system/child_process.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;
using Clock = ChildProcess::Clock;

ChildProcess started(const std::function<void()>& inChild) {
    Result<ChildProcess> child = ChildProcess::fork(inChild);
    EXPECT_TRUE(child) << child.reason();
    return std::move(child).value();
}

// Signal 0 is not delivered; the call only checks that the pid can be signalled. A child that
// ended but was not reaped still counts as existing, so false here shows the reaping too.
bool exists(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

TEST(ChildProcess, GivesHowTheChildEnded) {
    struct Case {
        const char* name;
        std::function<void()> inChild;
        std::string ended;
    };
    // A function that returns does not let the child run on into the test's code: the child ends
    // with status 127. Signals are split in two, SIGILL (4) being a crash and SIGKILL (9) a kill.
    const Case cases[] = {
        {"exits", [] { ::_exit(3); }, "ended (status 3)"},
        {"returns", [] {}, "ended (status 127)"},
        {"crashes", [] { std::raise(SIGILL); }, "crashed (signal 4)"},
        {"is killed", [] { std::raise(SIGKILL); }, "was killed (signal 9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child = started(c.inChild);
        const std::optional<int> status = child.waitUntil(Clock::now() + 10s);
        ASSERT_TRUE(status);
        EXPECT_EQ(howItEnded(*status), c.ended);
        EXPECT_EQ(child.waitUntil(Clock::now()), status) << "reaped once, its status kept";
        EXPECT_EQ(child.pid(), -1);
    }
}

// A deadline that comes first leaves the child running; kill() ends and reaps it.
TEST(ChildProcess, WaitsUntilItsDeadlineThenIsKilled) {
    ChildProcess child = started([] {
        // pause() returns after a handled signal, so the loop keeps the child alive until it is
        // killed.
        for (;;) {
            ::pause();
        }
    });
    const pid_t pid = child.pid();
    const auto start = Clock::now();
    EXPECT_FALSE(child.waitUntil(start + 50ms));
    EXPECT_GE(Clock::now() - start, 50ms);
    EXPECT_FALSE(child.waitUntil(Clock::now())) << "a deadline passed only looks";
    EXPECT_TRUE(exists(pid));
    EXPECT_EQ(howItEnded(child.kill()), "was killed (signal 9)");
    EXPECT_FALSE(exists(pid)) << "killed and reaped";
}

// Another descriptor that becomes readable ends the wait, and says so in its revents.
TEST(ChildProcess, WaitsForOtherDescriptorsBesideIt) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // The holders own both ends from here on. The child writes through its own inherited copy of
    // ends[1].
    const Descriptor read(ends[0]);
    Descriptor write(ends[1]);
    ChildProcess child = started([&] {
        (void)::write(ends[1], "x", 1);
        ::pause();
    });
    pollfd others[] = {{read.get(), POLLIN, 0}};
    // False means only that the child has not ended. The byte in the pipe ends the wait early, and
    // the ten seconds are just an upper bound; `revents` tells which of the two happened.
    EXPECT_FALSE(child.waitWith(others, Clock::now() + 10s));
    EXPECT_TRUE(others[0].revents & POLLIN);
    EXPECT_NE(child.pid(), -1) << "still running";
}

TEST(ChildProcess, AChildStillRunningIsKilledAndReapedWithItsHolder) {
    // Declared outside the block because it is needed after the holder is gone.
    pid_t pid = -1;
    {
        ChildProcess child = started([] {
            for (;;) {
                ::pause();
            }
        });
        pid = child.pid();
        ChildProcess moved = std::move(child);
        EXPECT_EQ(moved.pid(), pid);
        EXPECT_EQ(child.pid(), -1); // NOLINT: the moved-from holder lets it go
    }
    EXPECT_FALSE(exists(pid));
    int status = 0;
    // waitpid() would give 0 for a child still running and its pid for one ended but not reaped;
    // -1 means there is no such child left.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << "reaped already";
}

} // namespace
} // namespace tirelo
