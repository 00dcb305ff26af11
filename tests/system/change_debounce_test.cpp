#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "system/change_debounce.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;
using Clock = ChangeDebounce::Clock;

// Each case is a run of readings, each at its time from the start (ms), and when the files are
// due after the last one (ms from the start; none: nothing to read).
TEST(ChangeDebounce, SaysWhenTheFilesAreToBeRead) {
    struct Reading {
        int at;
        FolderChange change;
    };
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        std::optional<int> due;
    };
    const Case cases[] = {
        {"nothing", {{0, FolderChange::none}}, std::nullopt},
        {"a complete change at once", {{10, FolderChange::complete}}, 10},
        {"a write once its writer paused", {{10, FolderChange::writing}}, 85},
        {"each write pushes the pause back",
         {{0, FolderChange::writing}, {50, FolderChange::writing}},
         125},
        {"a reading of nothing keeps a write waiting",
         {{0, FolderChange::writing}, {50, FolderChange::none}},
         75},
        {"a complete change ends the wait for a writer",
         {{0, FolderChange::writing}, {20, FolderChange::complete}},
         20},
        {"a writer that never pauses, at the burst's end",
         {{0, FolderChange::writing},
          {70, FolderChange::writing},
          {140, FolderChange::writing},
          {950, FolderChange::writing}},
         1000},
        {"past the burst's end, at once",
         {{0, FolderChange::writing}, {1200, FolderChange::writing}},
         1000},
    };
    const Clock::time_point start{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeDebounce debounce;
        std::optional<Clock::time_point> due;
        for (const Reading& reading : c.readings) {
            due = debounce.take(reading.change, start + std::chrono::milliseconds(reading.at));
        }
        ASSERT_EQ(due.has_value(), c.due.has_value());
        if (c.due) {
            EXPECT_EQ(*due - start, std::chrono::milliseconds(*c.due));
        }
    }
}

// Once the files were read, the next write starts a burst of its own.
TEST(ChangeDebounce, StartsAFreshBurstAfterTheFilesWereRead) {
    ChangeDebounce debounce;
    const Clock::time_point start{};
    ASSERT_TRUE(debounce.take(FolderChange::writing, start));
    debounce.clear();
    EXPECT_EQ(debounce.take(FolderChange::none, start + 900ms), std::nullopt);
    EXPECT_EQ(debounce.take(FolderChange::writing, start + 980ms), start + 1055ms);
}

} // namespace
} // namespace tirelo
