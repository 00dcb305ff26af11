/*
 * Drives the provider's three requests, placeholder, snapshot and timeline, against a temporary
 * data folder and a clock that counts its readings. The dates in the answers tell which reading
 * they came from, so the tests can check the order of work as well as the result. Where there is
 * no snapshot file, the snapshot request falls back to the sample while the timeline keeps its
 * data absent. The completions must run before the request returns, since the fixture looks at the
 * collected answers straight afterwards.
 */
#include "timeline/tirelo_provider.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>
#include <vector>

#include "model/widget_data_json.h"
#include "support/temp_folder.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using TimePoint = std::chrono::system_clock::time_point;

// A clock that moves on by one second at every reading and can act at a given reading.
struct FakeClock {
    TimePoint start = TimePoint{} + 1'700'000'000s;
    int readings = 0;
    std::function<void(int reading)> onReading;

    TimePoint reading(int n) const { return start + std::chrono::seconds(n); }
    TireloProvider::Clock clock() {
        // The function holds a pointer to this FakeClock, which must therefore outlive the
        // provider and stay in place. The count goes up before onReading runs, so the first call
        // passes 0 while readings is already 1, and returns start itself.
        return [this] {
            const int n = readings++;
            if (onReading) {
                onReading(n);
            }
            return reading(n);
        };
    }
};

std::string jsonOf(const WidgetData& data) {
    return encodeWidgetData(data).value();
}

const TimelineProviderContext context{};

// Every call to provider() makes a new provider over the same folder and clock. Readings therefore
// add up over all requests of a test unless the test sets the count back.
class ProviderTest : public ::testing::Test {
  protected:
    TireloProvider provider() {
        return TireloProvider(DataFolder::at(folder.path()), clock.clock());
    }
    void addMascot() const {
        folder.copy(testing::fixtures() / "app" / "mascot.png", "widget-mascotte.png");
    }

    TireloEntry snapshot() {
        std::vector<TireloEntry> answers;
        provider().getSnapshot(context,
                               [&](const TireloEntry& entry) { answers.push_back(entry); });
        EXPECT_EQ(answers.size(), 1u) << "the completion is called once";
        // The EXPECT above does not end the function, so an empty list needs an answer of its own:
        // front() of an empty vector is undefined.
        return answers.empty() ? TireloEntry{} : answers.front();
    }
    Timeline<TireloEntry> timeline() {
        std::vector<Timeline<TireloEntry>> answers;
        provider().getTimeline(context,
                               [&](const Timeline<TireloEntry>& t) { answers.push_back(t); });
        EXPECT_EQ(answers.size(), 1u) << "the completion is called once";
        return answers.empty() ? Timeline<TireloEntry>{} : answers.front();
    }

    TempFolder folder;
    FakeClock clock;
};

TEST_F(ProviderTest, PlaceholderIsTheSampleWithoutMascotAndReadsNoFile) {
    addMascot();
    // Both files exist, so the null picture and the single clock reading below come from not using
    // them and not from their absence.
    folder.write("widget.json", jsonOf(WidgetData::sample()) + "garbage");
    const TireloEntry entry = provider().placeholder(context);
    EXPECT_EQ(entry.date, clock.reading(0));
    ASSERT_TRUE(entry.data.has_value());
    EXPECT_EQ(*entry.data, WidgetData::sample());
    EXPECT_EQ(entry.mascot, nullptr);
    EXPECT_EQ(clock.readings, 1);
}

TEST_F(ProviderTest, WithoutSnapshotTheSnapshotIsTheSampleDatedByItsOwnReading) {
    addMascot();
    const TireloEntry entry = snapshot();
    ASSERT_TRUE(entry.data.has_value());
    EXPECT_EQ(*entry.data, WidgetData::sample());
    ASSERT_NE(entry.mascot, nullptr) << "the picture of the first entry is kept";
    EXPECT_EQ(entry.mascot->width(), 64);
    // The first reading dates the entry built from the files and the second the sample that takes
    // its place. The answer carries the second date but the picture of the first entry.
    EXPECT_EQ(clock.readings, 2);
    EXPECT_EQ(entry.date, clock.reading(1));
}

TEST_F(ProviderTest, WithoutSnapshotOrPictureTheSnapshotIsTheBareSample) {
    const TireloEntry entry = snapshot();
    ASSERT_TRUE(entry.data.has_value());
    EXPECT_EQ(*entry.data, WidgetData::sample());
    EXPECT_EQ(entry.mascot, nullptr);
}

TEST_F(ProviderTest, WithoutSnapshotTheTimelineHoldsOneEntryWithAbsentData) {
    addMascot();
    const Timeline<TireloEntry> t = timeline();
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_FALSE(t.entries[0].data.has_value());
    EXPECT_NE(t.entries[0].mascot, nullptr);
    EXPECT_EQ(t.entries[0].date, clock.reading(0));
    // The reload is 1800 s after a reading taken after the files were read.
    EXPECT_EQ(clock.readings, 2);
    EXPECT_EQ(t.policy.date, clock.reading(1) + 1800s);
    // The clock gains a second between its two readings, so the reload falls 1801 s after the
    // entry's date.
    EXPECT_GE(t.policy.date, t.entries[0].date + 1800s);
}

TEST_F(ProviderTest, ASnapshotReachesSnapshotAndTimelineUnchanged) {
    struct Case {
        const char* name;
        WidgetData data;
    };
    // Data whose hasData is false is still a snapshot and must not be taken for a missing file.
    // The reset budget and empty list check that absent parts survive encoding and decoding.
    WidgetData noData = WidgetData::sample();
    noData.hasData = false;
    noData.accentHex = "#123456";
    noData.budget.reset();
    noData.upcoming.clear();
    WidgetData english = WidgetData::sample();
    english.language = "en";
    english.available = "−12 €";
    english.isNegative = true;
    const Case cases[] = {{"hasData false", noData}, {"english, negative", english}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("widget.json", jsonOf(c.data));
        // Set back for each case, or the second would start at the count the first one reached and
        // its date would not be reading 0.
        clock.readings = 0;

        const TireloEntry fromSnapshot = snapshot();
        ASSERT_TRUE(fromSnapshot.data.has_value());
        EXPECT_EQ(*fromSnapshot.data, c.data);
        EXPECT_EQ(fromSnapshot.date, clock.reading(0)) << "the current entry, not a second one";

        const Timeline<TireloEntry> t = timeline();
        ASSERT_EQ(t.entries.size(), 1u);
        ASSERT_TRUE(t.entries[0].data.has_value());
        EXPECT_EQ(*t.entries[0].data, c.data);

        // The placeholder stays the sample although another snapshot now lies in the folder.
        EXPECT_EQ(*provider().placeholder(context).data, WidgetData::sample());
    }
}

TEST_F(ProviderTest, TheClockIsReadBeforeTheFiles) {
    // The snapshot appears at the first clock reading: only a provider that reads the clock
    // first can see it.
    clock.onReading = [this](int reading) {
        if (reading == 0) {
            folder.write("widget.json", jsonOf(WidgetData::sample()));
        }
    };
    const Timeline<TireloEntry> t = timeline();
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_TRUE(t.entries[0].data.has_value());
}

TEST_F(ProviderTest, EveryRequestReadsTheFilesAfresh) {
    // One provider serves all three requests here, so data kept inside it from an earlier request
    // would show.
    TireloProvider reused = provider();
    auto timelineData = [&] {
        // Starts absent for each request, so a value can come only from this request's completion.
        std::optional<WidgetData> data;
        reused.getTimeline(context,
                           [&](const Timeline<TireloEntry>& t) { data = t.entries.at(0).data; });
        return data;
    };
    EXPECT_FALSE(timelineData().has_value());
    folder.write("widget.json", jsonOf(WidgetData::sample()));
    EXPECT_TRUE(timelineData().has_value());
    std::filesystem::remove(folder / "widget.json");
    EXPECT_FALSE(timelineData().has_value());
}

TEST(TireloEntry, CopiesShareOnePicture) {
    auto picture = std::make_shared<const Picture>(1, 1, std::vector<std::uint32_t>{0xFF00FF00u});
    auto original = std::make_unique<TireloEntry>(TireloEntry{{}, std::nullopt, picture});
    // From here only the two entries own the picture. Once the original is gone as well, the copy
    // alone must keep it alive.
    picture.reset();
    const TireloEntry copy = *original;
    EXPECT_EQ(copy.mascot, original->mascot);
    original.reset();
    ASSERT_NE(copy.mascot, nullptr);
    EXPECT_EQ(copy.mascot->pixel(0, 0), 0xFF00FF00u);
}

TEST(TireloProvider, DefaultReadsTheHomeDataFolder) {
    EXPECT_TRUE(TireloProvider().dataFolder().isHome());
}

} // namespace
} // namespace tirelo
