/*
 * Checks a timer set to a wall-clock date, whose descriptor becomes readable when the date comes.
 * Each test arms it and then polls the descriptor, as an event loop would. A firing stays readable
 * until drain() takes it or another arm() replaces it, so the order of these calls decides what a
 * later poll sees.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <optional>

#include "system/reload_timer.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Polling does not read the descriptor, so a firing seen here is still pending afterwards. With 0
// milliseconds it only looks.
bool firesWithin(const ReloadTimer& timer, int milliseconds) {
    pollfd ready{timer.descriptor(), POLLIN, 0};
    return ::poll(&ready, 1, milliseconds) == 1;
}

// A date that has passed fires at once, however long ago: before 1970 too, where the timer
// itself cannot be set.
TEST(ReloadTimer, ADateThatHasPassedFiresAtOnce) {
    struct Case {
        const char* name;
        Clock::time_point date;
    };
    // The dates close to 1970 test the edge: the epoch is a count of exactly zero, and 500 ms
    // before it is negative yet becomes 0 when cut to whole seconds. 25567 days are 70 years of
    // 365 days plus 17 leap days, which leads back to the start of 1900.
    const Case cases[] = {
        {"a minute ago", Clock::now() - 1min},
        {"the epoch", Clock::time_point{}},
        {"half a second before 1970", Clock::time_point{} - 500ms},
        {"1900", Clock::time_point{} - std::chrono::hours(24 * 25567)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<ReloadTimer> timer = ReloadTimer::make();
        ASSERT_TRUE(timer) << timer.reason();
        const Status armed = timer->arm(c.date);
        ASSERT_TRUE(armed) << armed.reason();
        EXPECT_TRUE(firesWithin(*timer, 1000));
    }
}

TEST(ReloadTimer, FiresAtItsDateAndNotBefore) {
    Result<ReloadTimer> timer = ReloadTimer::make();
    ASSERT_TRUE(timer) << timer.reason();
    // An hour ahead must stay silent; arming again below, without a drain, replaces that date with
    // the near one.
    ASSERT_TRUE(timer->arm(Clock::now() + 1h));
    EXPECT_FALSE(firesWithin(*timer, 50));
    // Taken before arming, so the time measured cannot come out shorter than the timer's own wait.
    // The steady clock is not moved by changes to the system's time.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer->arm(Clock::now() + 100ms));
    EXPECT_TRUE(firesWithin(*timer, 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

// A firing is taken by drain() and forgotten by the next arm(); nullopt disarms.
TEST(ReloadTimer, DrainTakesAFiringAndArmingAgainForgetsIt) {
    Result<ReloadTimer> timer = ReloadTimer::make();
    ASSERT_TRUE(timer) << timer.reason();
    ASSERT_TRUE(timer->arm(Clock::now() - 1s));
    ASSERT_TRUE(firesWithin(*timer, 1000));
    timer->drain();
    EXPECT_FALSE(firesWithin(*timer, 0));

    // Each round leaves a firing undrained on purpose, so that only arm() can clear it: once with
    // a date an hour ahead, once with no date.
    for (const std::optional<Clock::time_point> next :
         {std::optional(Clock::now() + 1h), std::optional<Clock::time_point>()}) {
        ASSERT_TRUE(timer->arm(Clock::now() - 1s));
        ASSERT_TRUE(firesWithin(*timer, 1000));
        ASSERT_TRUE(timer->arm(next));
        EXPECT_FALSE(firesWithin(*timer, 50));
    }
}

} // namespace
} // namespace tirelo
