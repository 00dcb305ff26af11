// The host's loop in process: many reload rounds with a fake clock through the real drawing,
// writing and waiting, with memory and open descriptors measured.

#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/picture_folder.h"
#include "app/watch/watch_loop.h"
#include "app/watch/watch_waiter.h"
#include "support/polling.h"
#include "support/temp_folder.h"

namespace tirelo {
namespace {

using testing::TempFolder;
using Clock = std::chrono::system_clock;

// The bytes the program holds from the allocator, whether the pages are resident or not: a leak
// shows here at once, where resident memory first fills the heap's free space.
std::size_t allocatedBytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Discards what it is given, so that the report of the rounds takes no memory.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

TEST(WatchLoop, StopsWhenTheWaitSaysSoAndPassesTheReloadDate) {
    const Clock::time_point reload = Clock::time_point{} + std::chrono::hours(1);
    std::vector<WatchLoop::Deadline> asked;
    std::vector<WakeReason> answers{WakeReason::reloadDue, WakeReason::dataChanged,
                                    WakeReason::stopRequested};
    const WatchLoop loop([&] { return WatchLoop::Deadline(reload); },
                         [&](WatchLoop::Deadline deadline) {
                             asked.push_back(deadline);
                             return answers[asked.size() - 1];
                         });
    EXPECT_EQ(loop.run(), 3u);
    EXPECT_EQ(asked, std::vector<WatchLoop::Deadline>(3, reload));
}

// Rounds of the real loop: the provider reads the data folder at a fake time, the widget is laid
// out, drawn and written atomically, and the real waiter is asked to wait for a reload date that
// has passed (a change of the data files every hundred rounds). Descriptors must stay where they
// were once the caches have warmed up, and the memory held from the allocator too. Under the
// sanitizers, whose allocator keeps its own books, the leak checker finds a leak at the end
// instead.
TEST(WatchLoop, ReloadsKeepMemoryAndDescriptorsFlat) {
    constexpr std::size_t rounds = 300;
    constexpr std::size_t warmUp = 100;
    TempFolder data;
    TempFolder out;
    data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
    data.copy(testing::fixtures() / "app" / "mascot.png", "widget-mascotte.png");

    sigset_t previousMask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &previousMask);
    {
        Result<std::unique_ptr<WatchWaiter>> made = WatchWaiter::make(data.path());
        ASSERT_TRUE(made) << made.reason();
        WatchWaiter& waiter = **made;
        Clock::time_point now = Clock::time_point{} + std::chrono::hours(24 * 365 * 50);
        const TireloProvider provider(DataFolder::at(data.path()), [&now] { return now; });
        const WidgetBundle bundle = TireloWidgetBundle{}.body(provider);
        const DrawingOptions options{.widgets = {"budget"}, .scale = 1};
        NullBuffer discard;
        std::ostream sink(&discard);
        std::ostringstream errors;
        const CommandOutput io{sink, errors};
        PictureFolder pictures({out.path()}, io);
        const auto pass = [&] {
            const Result<DrawingReport> drawn =
                drawWidgets(bundle.widgets(), options, pictures, [&now] { return now; });
            if (!drawn) {
                errors << drawn.reason() << '\n';
                return WatchLoop::Deadline{};
            }
            return drawn->reloadDate;
        };

        std::size_t waits = 0;
        std::size_t wrongDeadlines = 0;
        std::size_t changesSeen = 0;
        std::size_t bytesAfterWarmUp = 0;
        std::size_t descriptorsAfterWarmUp = 0;
        const WatchLoop loop(
            [&] { return pass(); },
            [&](WatchLoop::Deadline deadline) {
                ++waits;
                if (!deadline || *deadline != now + TireloProvider::reloadInterval) {
                    ++wrongDeadlines;
                }
                if (waits == warmUp) {
                    bytesAfterWarmUp = allocatedBytes();
                    descriptorsAfterWarmUp = openDescriptors();
                }
                if (waits == rounds) {
                    return WakeReason::stopRequested;
                }
                now = deadline.value_or(now);
                if (waits % 100 == 0) {
                    data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
                }
                // The real waiting, for a date that has passed.
                const WakeReason reason = waiter.wait(Clock::now() - std::chrono::seconds(1))
                                              .value_or(WakeReason::stopRequested);
                changesSeen += reason == WakeReason::dataChanged ? 1 : 0;
                return reason;
            });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(loop.run(), rounds);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start);

        const std::size_t bytesAtEnd = allocatedBytes();
        const std::size_t descriptorsAtEnd = openDescriptors();
        std::cout << "[ figures  ] " << rounds << " rounds in " << seconds.count()
                  << " s; memory allocated after " << warmUp << " rounds "
                  << bytesAfterWarmUp / 1024 << " KiB, after " << rounds << " rounds "
                  << bytesAtEnd / 1024 << " KiB; open descriptors " << descriptorsAfterWarmUp
                  << " then " << descriptorsAtEnd << "; changes seen " << changesSeen << '\n';
        EXPECT_EQ(wrongDeadlines, 0u);
        EXPECT_TRUE(errors.str().empty()) << errors.str();
        EXPECT_EQ(descriptorsAtEnd, descriptorsAfterWarmUp);
#ifndef TIRELO_TESTS_SANITIZED
        // A leak of a hundred bytes a round adds 20 KB; the caches, full after the warm-up, vary by
        // a few kilobytes.
        EXPECT_LT(bytesAtEnd, bytesAfterWarmUp + 8 * 1024);
#endif
        EXPECT_EQ(changesSeen, rounds / 100 - 1);
        EXPECT_TRUE(std::filesystem::exists(out / "budget.png"));
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

} // namespace
} // namespace tirelo
