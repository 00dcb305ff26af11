// Requests may run at once: several threads asking for placeholders, snapshots and timelines and
// drawing all three widgets get exactly the pictures that the same requests give one at a time.
// These tests also run under the thread sanitizer (the tsan preset).

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "reliability/deadline.h"
#include "reliability/road.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr int threadCount = 8;
constexpr int iterationsPerThread = 20;
constexpr std::array requests{WidgetRequest::placeholder, WidgetRequest::snapshot,
                              WidgetRequest::timeline};

struct Job {
    std::size_t widget;
    WidgetRequest request;
};

// The nine (widget, request) pairs; thread t's iteration i takes pair (t + i) mod 9, so every
// pair is asked by several threads at the same moment.
Job jobFor(int thread, int iteration) {
    const auto index = static_cast<std::size_t>(thread + iteration) % (3 * requests.size());
    return {index / requests.size(), requests[index % requests.size()]};
}

TEST(Concurrency, ThreadsDrawTheSamePicturesAsOneAtATime) {
    TempFolder folder;
    folder.copy(snapshotFixture(), snapshotFileName);
    folder.copy(mascotFixture(), mascotFileName);
    const WidgetBundle bundle = TireloWidgetBundle{}.body(providerOver(folder.path()));
    const std::vector<Widget>& widgets = bundle.widgets();
    ASSERT_EQ(widgets.size(), 3u);

    // The threads go first, so that they also race for every lazily built constant (palette,
    // text table, fonts) on its first use in this process.
    std::vector<std::vector<Result<std::string>>> drawn(threadCount);
    {
        Deadline deadline(hangLimit * 4, "drawing on many threads");
        std::latch start(threadCount);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < iterationsPerThread; ++i) {
                    const Job job = jobFor(t, i);
                    drawn[static_cast<std::size_t>(t)].push_back(
                        drawWidget(widgets[job.widget], job.request));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    std::vector<std::vector<Result<std::string>>> alone(widgets.size());
    for (std::size_t w = 0; w < widgets.size(); ++w) {
        for (WidgetRequest request : requests) {
            alone[w].push_back(drawWidget(widgets[w], request));
            ASSERT_TRUE(alone[w].back().has_value());
        }
    }
    // The requests do differ: the placeholder never shows the mascot, and the fixture is not
    // the sample.
    ASSERT_NE(alone[0][0], alone[0][1]);

    for (int t = 0; t < threadCount; ++t) {
        for (int i = 0; i < iterationsPerThread; ++i) {
            const Job job = jobFor(t, i);
            const auto requestIndex = static_cast<std::size_t>(
                std::find(requests.begin(), requests.end(), job.request) - requests.begin());
            EXPECT_EQ(drawn[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)],
                      alone[job.widget][requestIndex])
                << "thread " << t << ", iteration " << i << ": " << widgets[job.widget].kind()
                << ", " << nameOf(job.request);
        }
    }
}

// The host application rewrites the snapshot while widgets read it: in place (a reader may see
// half a file) and by rename. Every load gives one of the snapshots written, or absent.
TEST(Concurrency, ReadersOfAFileBeingRewrittenSeeAWholeSnapshotOrNone) {
    TempFolder folder;
    const std::string first = readText(snapshotFixture());
    const std::string second = sampleJson();
    const WidgetData firstData = decodeWidgetData(first).value();
    const WidgetData secondData = WidgetData::sample();
    const std::string mascot = readText(mascotFixture());
    folder.write(snapshotFileName, first);
    folder.write(mascotFileName, mascot);

    constexpr int readerCount = 4;
    constexpr int loadsPerReader = 300;
    std::atomic<bool> readersDone{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> absent{0};
    Deadline deadline(hangLimit * 2, "reading while the files are rewritten");
    std::thread writer([&] {
        for (int round = 0; !readersDone.load(); ++round) {
            const std::string& text = round % 2 == 0 ? second : first;
            if (round % 3 == 0) {
                folder.write("widget.json.tmp", text);
                fs::rename(folder / "widget.json.tmp", folder / snapshotFileName);
                folder.write("mascot.tmp", mascot);
                fs::rename(folder / "mascot.tmp", folder / mascotFileName);
            } else {
                folder.write(snapshotFileName, text); // truncates, then writes
                folder.write(mascotFileName, mascot);
            }
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < readerCount; ++r) {
        readers.emplace_back([&] {
            const DataFolder data = DataFolder::at(folder.path());
            for (int i = 0; i < loadsPerReader; ++i) {
                const auto loaded = loadWidgetData(data);
                if (!loaded) {
                    absent.fetch_add(1);
                } else if (*loaded != firstData && *loaded != secondData) {
                    unexpected.fetch_add(1);
                }
                const SharedPicture picture = loadMascot(data);
                if (picture && (picture->width() != 64 || picture->height() != 64)) {
                    unexpected.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    readersDone = true;
    writer.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_LT(absent.load(), readerCount * loadsPerReader) << "some loads must see a snapshot";
}

} // namespace
} // namespace tirelo
