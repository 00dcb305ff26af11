// The contract of drawWidgets, with widgets whose providers ask for reloads of their own and a
// sink that records what it is given.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_path.h"
#include "toolkit/view.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Runs drawWidgets on widgets built in the test and compares what reaches the sink, the report's
// reload date and the report's failures with fixed expectations. Every widget comes from one
// provider whose timeline has a single entry and a reload date, so the expected dates follow from
// the chosen delays alone. draw() passes a clock that answers the same instant the entries carry,
// which makes those dates exact. The sink keeps what it gets even when it refuses it, so a test
// can see how far the drawing went.
const Clock::time_point now = Clock::time_point(1'700'000'000s);

// One entry dated now, asking to be reloaded after `reloadIn`.
struct ReloadingProvider {
    struct Entry {
        Clock::time_point date;
    };
    // Counted from the fixed instant, not from the time of the run.
    std::chrono::seconds reloadIn;

    Entry placeholder(const TimelineProviderContext&) const { return {now}; }
    void getSnapshot(const TimelineProviderContext&,
                     const std::function<void(const Entry&)>& completion) const {
        completion({now});
    }
    void getTimeline(const TimelineProviderContext&,
                     const std::function<void(const Timeline<Entry>&)>& completion) const {
        // From the outside in, the braces build the timeline, its list of entries and the one
        // entry.
        completion({{{now}}, TimelineReloadPolicy::after(now + reloadIn)});
    }
};

Widget reloadingWidget(std::string_view suffix, std::chrono::seconds reloadIn) {
    return StaticConfiguration<ReloadingProvider>(
               widgetKind(suffix), ReloadingProvider{reloadIn},
               [](const ReloadingProvider::Entry&) { return Rectangle(); })
        .supportedFamilies({WidgetFamily::systemSmall});
}

// The bundle's order, each asking for a reload of its own; budget's comes first.
std::vector<Widget> threeWidgets() {
    // The shortest delay stands in the middle, so taking the first or the last widget's date would
    // fail the test.
    return {reloadingWidget("reste-a-vivre", 900s), reloadingWidget("budget", 60s),
            reloadingWidget("a-venir", 1800s)};
}

class RecordingSink : public DrawingSink {
  public:
    // failAt counts calls from 0; the default -1 matches no call, so the sink then accepts
    // everything.
    explicit RecordingSink(Takes takes = Takes::encodedFiles, int failAt = -1)
        : takes_(takes), failAt_(failAt) {}

    Takes takes() const override { return takes_; }
    Status take(const DrawnWidget& widget, Drawing drawing) override {
        // Stored as a string of the sink's own: the tests read it after the temporary widgets
        // given to draw() are gone.
        suffixes.emplace_back(widget.suffix);
        drawings.push_back(std::move(drawing));
        // Checked after recording, so the refused widget is listed too: with failAt 1, the second
        // call makes the size 2, and 2 - 1 == 1 fails.
        if (static_cast<int>(suffixes.size()) - 1 == failAt_) {
            return Failure{"the sink is full"};
        }
        return {};
    }

    std::vector<std::string> suffixes;
    std::vector<Drawing> drawings;

  private:
    Takes takes_;
    int failAt_;
};

Result<DrawingReport> draw(const std::vector<Widget>& widgets, DrawingSink& sink,
                           DrawingOptions options = {}) {
    return drawWidgets(widgets, options, sink, [] { return now; });
}

TEST(DrawWidgets, DrawsTheChosenWidgetsInOrderAndAnswersTheirEarliestReload) {
    struct Case {
        const char* name;
        // Empty means no choice was made, and all the widgets are drawn.
        std::vector<std::string> chosen;
        std::vector<std::string> drawn;
        // The earliest date among the widgets drawn, not among all: a-venir (1800s) with
        // reste-a-vivre (900s) gives now + 900s, although budget asks for 60s. Drawing nothing
        // still succeeds, with no date.
        std::optional<Clock::time_point> reload;
    };
    const Case cases[] = {
        {"all by default", {}, {"reste-a-vivre", "budget", "a-venir"}, now + 60s},
        {"one", {"a-venir"}, {"a-venir"}, now + 1800s},
        {"in the bundle's order",
         {"a-venir", "reste-a-vivre"},
         {"reste-a-vivre", "a-venir"},
         now + 900s},
        {"none that exists", {"nothing"}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        const Result<DrawingReport> report = draw(threeWidgets(), sink, {.widgets = c.chosen});
        ASSERT_TRUE(report) << report.reason();
        EXPECT_EQ(sink.suffixes, c.drawn);
        EXPECT_EQ(report->reloadDate, c.reload);
    }
}

TEST(DrawWidgets, StopsAtTheFirstFailureOfTheSink) {
    // Call 1 is budget's, so a-venir must never be offered. A refusal by the sink fails the whole
    // call, unlike a widget that throws, which is only listed in the report.
    RecordingSink sink(DrawingSink::Takes::encodedFiles, 1);
    const Result<DrawingReport> report = draw(threeWidgets(), sink);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.reason(), "the sink is full");
    EXPECT_EQ(sink.suffixes, (std::vector<std::string>{"reste-a-vivre", "budget"}));
}

// A widget that cannot be drawn: its content throws what `fault` throws.
Widget failingWidget(std::string_view suffix, const std::function<void()>& fault) {
    return StaticConfiguration<ReloadingProvider>(widgetKind(suffix), ReloadingProvider{60s},
                                                  [fault](const ReloadingProvider::Entry&) {
                                                      fault();
                                                      // Not reached when `fault` throws, but it gives the
                                                      // lambda the view type it must return.
                                                      return Rectangle();
                                                  })
        .supportedFamilies({WidgetFamily::systemSmall});
}

TEST(DrawWidgets, AWidgetThatCannotBeDrawnIsReportedAndTheOthersAreDrawn) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::string reason;
    };
    const Case cases[] = {
        {"an error", [] { throw std::runtime_error("the tree is broken"); }, "the tree is broken"},
        {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failing first, in the middle and last shows that the widgets on either side of the fault
        // are still drawn.
        for (const std::size_t failing : {0u, 1u, 2u}) {
            std::vector<Widget> widgets = threeWidgets();
            // Copied before the assignment below replaces the widget it was read from.
            const std::string suffix(kindSuffixOf(widgets[failing].kind()));
            widgets[failing] = failingWidget(suffix, c.fault);
            RecordingSink sink;
            const Result<DrawingReport> report = draw(widgets, sink);
            ASSERT_TRUE(report) << report.reason();
            std::vector<std::string> others{"reste-a-vivre", "budget", "a-venir"};
            std::erase(others, suffix);
            EXPECT_EQ(sink.suffixes, others);
            ASSERT_EQ(report->failures.size(), 1u);
            EXPECT_EQ(report->failures[0].suffix, suffix);
            EXPECT_EQ(report->failures[0].reason,
                      "cannot draw " + widgetKind(suffix) + ": " + c.reason);
        }
    }
}

TEST(DrawWidgets, GivesTheSinkFilesOrPixelsAsItAsks) {
    RecordingSink files;
    ASSERT_TRUE(draw(threeWidgets(), files, {.widgets = {"budget"}, .format = OutputFormat::svg}));
    ASSERT_EQ(files.drawings.size(), 1u);
    // Null when the variant holds pixels instead, hence the check before it is used.
    const auto* file = std::get_if<std::string>(&files.drawings[0]);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->find("<svg"), std::string::npos);

    RecordingSink pixels(DrawingSink::Takes::pixels);
    ASSERT_TRUE(draw(threeWidgets(), pixels, {.widgets = {"budget"}, .scale = 3}));
    ASSERT_EQ(pixels.drawings.size(), 1u);
    const auto* drawn = std::get_if<DrawnPixels>(&pixels.drawings[0]);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->scale, 3);
    EXPECT_EQ(drawn->raster.width, 170 * 3); // a small widget is 170 points wide
    // 510 × 510 = 260100 elements: one for each pixel, with no padding at the end of a row.
    EXPECT_EQ(drawn->raster.pixels.size(), std::size_t{170 * 3} * (170 * 3));
}

} // namespace
} // namespace tirelo
