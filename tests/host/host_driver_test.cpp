/*
 * Drives a scripted timeline provider through configuration, request, layout and hosting, and
 * checks what comes out at each stage. The number in each entry becomes the side of a square, so
 * the size of the laid-out content tells which entry an answer was built from. Requests get a
 * fixed clock, which makes the choice among dated entries the same on each run. The layout rules
 * are checked apart from the provider, with views handed straight to the layout function, and the
 * last test joins both halves.
 */
#include "host/host_driver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/fake_text_measurer.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// The host's clock in these tests: a fixed moment, far from the system clock's now.
const TimePoint testNow = TimePoint{} + 1000s;
// Needs no capture because testNow lives at namespace scope. Entry dates in the tests are placed
// before or after this moment, 1000 s past the epoch.
const HostClock testClock = [] { return testNow; };

struct NumberEntry {
    TimePoint date;
    int number = 0;
};

// A provider with scripted answers that counts what it is asked.
struct ScriptedProvider {
    using Entry = NumberEntry;
    // The defaults fit the clock: the entry at 10 s has already come at 1000 s, while the reload
    // at 1810 s is still ahead.
    std::vector<NumberEntry> timelineEntries{{TimePoint{} + 10s, 7}};
    TimelineReloadPolicy policy = TimelineReloadPolicy::after(TimePoint{} + 1810s);
    // When false, getSnapshot and getTimeline return without calling their completion. The
    // placeholder is a plain return value and is not affected.
    bool answers = true;

    // The three answers carry the different numbers 1, 2 and 7, so a request routed to the wrong
    // method shows up as a wrong size.
    NumberEntry placeholder(const TimelineProviderContext&) const { return {TimePoint{}, 1}; }
    void getSnapshot(const TimelineProviderContext&,
                     const std::function<void(const NumberEntry&)>& completion) const {
        if (answers) {
            completion(NumberEntry{TimePoint{} + 5s, 2});
        }
    }
    void getTimeline(const TimelineProviderContext&,
                     const std::function<void(const Timeline<NumberEntry>&)>& completion) const {
        if (answers) {
            completion(Timeline<NumberEntry>{timelineEntries, policy});
        }
    }
};

// Content whose size tells which entry it was built from: a square of `number` × 10 points.
View squareOf(const NumberEntry& entry) {
    const double side = entry.number * 10.0;
    return Rectangle().frame(FrameSize{side, side, Alignment::center});
}

// Takes the provider by value, so a test can change its own provider afterwards and build another
// widget from it. Only systemMedium is supported here, which differs from the default pair and
// also decides the family that hostWidget picks.
Widget scriptedWidget(ScriptedProvider provider = {}) {
    return StaticConfiguration<ScriptedProvider>("test.kind", provider, squareOf)
        .configurationDisplayName("Name")
        .description("Description")
        .supportedFamilies({WidgetFamily::systemMedium});
}

// Lays the content out alone, without widget margins. The square has a fixed frame, so the 100 ×
// 100 proposal does not change it: number 7 gives a width of 70.
double contentSide(const RequestAnswer& answer) {
    testing::FakeTextMeasurer measurer;
    return layout(answer.entry.content(), Proposal{100, 100}, Point{}, measurer).frame.width;
}

TEST(StaticConfiguration, ModifiersSetTheGalleryTextsAndFamilies) {
    const auto plain = StaticConfiguration<ScriptedProvider>("k", {}, squareOf);
    // Order counts in this comparison, and small comes first when no families are set.
    EXPECT_EQ(plain.supportedFamilies(),
              (std::vector{WidgetFamily::systemSmall, WidgetFamily::systemMedium}));
    const Widget widget = scriptedWidget();
    EXPECT_EQ(widget.kind(), "test.kind");
    EXPECT_EQ(widget.displayName(), "Name");
    EXPECT_EQ(widget.description(), "Description");
    EXPECT_EQ(widget.supportedFamilies(), std::vector{WidgetFamily::systemMedium});
}

TEST(SendRequest, EachRequestReachesTheProviderAndBuildsContentFromItsEntry) {
    const Widget widget = scriptedWidget();
    const TimelineProviderContext context{};
    struct Case {
        WidgetRequest request;
        TimePoint date;
        double side;
        bool hasReload;
    };
    // Sides are the entry numbers times ten: 1, 2 and 7 give 10, 20 and 70. Only a timeline
    // carries a reload policy, so only that answer has a reload.
    const Case cases[] = {
        {WidgetRequest::placeholder, TimePoint{}, 10, false},
        {WidgetRequest::snapshot, TimePoint{} + 5s, 20, false},
        {WidgetRequest::timeline, TimePoint{} + 10s, 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.request)));
        const RequestAnswer answer = sendRequest(widget, c.request, context, testClock);
        EXPECT_EQ(answer.entry.date, c.date);
        EXPECT_EQ(contentSide(answer), c.side);
        EXPECT_EQ(answer.reload.has_value(), c.hasReload);
    }
    EXPECT_EQ(sendRequest(widget, WidgetRequest::timeline, context, testClock).reload->date,
              TimePoint{} + 1810s);
}

TEST(SendRequest, ShowsTheLatestTimelineEntryWhoseDateHasCome) {
    ScriptedProvider provider;
    const TimePoint now = testNow;
    // With now at 1000 s the dates are 940 s, 970 s and 4600 s. The second is the latest that has
    // come, so its number 2 gives a side of 20; the count still covers all three entries.
    provider.timelineEntries = {{now - 60s, 1}, {now - 30s, 2}, {now + 3600s, 3}};
    const RequestAnswer answer =
        sendRequest(scriptedWidget(provider), WidgetRequest::timeline, {}, testClock);
    EXPECT_EQ(answer.entryCount, 3u);
    EXPECT_EQ(contentSide(answer), 20);

    // The earlier widget was built from a copy, so these entries take effect only through the new
    // widget made below. Both dates are ahead of the clock, and number 4 gives 40.
    provider.timelineEntries = {{now + 60s, 4}, {now + 120s, 5}};
    EXPECT_EQ(
        contentSide(sendRequest(scriptedWidget(provider), WidgetRequest::timeline, {}, testClock)),
        40)
        << "before any date has come, the first entry";
}

TEST(SendRequest, AProviderThatBreaksItsContractIsReported) {
    // With no completion call there is no entry to build content from, and sendRequest must throw
    // instead of returning an answer.
    ScriptedProvider silent;
    silent.answers = false;
    EXPECT_THROW(sendRequest(scriptedWidget(silent), WidgetRequest::snapshot, {}, testClock),
                 std::logic_error);
    EXPECT_THROW(sendRequest(scriptedWidget(silent), WidgetRequest::timeline, {}, testClock),
                 std::logic_error);
    // Here the completion is called, but its timeline holds no entry to fall back on, which counts
    // as a broken contract too.
    ScriptedProvider empty;
    empty.timelineEntries.clear();
    EXPECT_THROW(sendRequest(scriptedWidget(empty), WidgetRequest::timeline, {}, testClock),
                 std::logic_error);
}

TEST(LayoutWidget, BackgroundFillsTheWidgetAndContentKeepsToTheMargins) {
    testing::FakeTextMeasurer measurer;
    const View background = Rectangle().fill(Color::white());
    // With no upper bound in either direction this view takes all the space it is offered, so its
    // frame reveals the content rectangle itself.
    const View flexible =
        Rectangle().frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity});
    struct Case {
        const char* name;
        View view;
        WidgetFamily family;
        Rect widget;
        std::optional<Rect> background;
        Rect content;
    };
    // Margins are 11 on each side: 170 − 22 = 148 and 364 − 22 = 342. Content 200 wide overflows
    // 148 by 52, so centring moves it left by 26, from 11 to −15. Its height of 100 fits in 148,
    // so y stays at 11: each axis is placed on its own.
    const Case cases[] = {
        {"small, flexible content",
         flexible.containerBackground(background),
         WidgetFamily::systemSmall,
         {0, 0, 170, 170},
         Rect{0, 0, 170, 170},
         {11, 11, 148, 148}},
        {"medium, flexible content",
         flexible.containerBackground(background),
         WidgetFamily::systemMedium,
         {0, 0, 364, 170},
         Rect{0, 0, 364, 170},
         {11, 11, 342, 148}},
        {"smaller content keeps the top-left corner",
         Rectangle().frame(FrameSize{50, 40}).containerBackground(background),
         WidgetFamily::systemSmall,
         {0, 0, 170, 170},
         Rect{0, 0, 170, 170},
         {11, 11, 50, 40}},
        {"larger content is centred on the content rectangle",
         Rectangle().frame(FrameSize{200, 100}).containerBackground(background),
         WidgetFamily::systemSmall,
         {0, 0, 170, 170},
         Rect{0, 0, 170, 170},
         {-15, 11, 200, 100}},
        {"no container background",
         flexible,
         WidgetFamily::systemSmall,
         {0, 0, 170, 170},
         std::nullopt,
         {11, 11, 148, 148}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutNode root = layoutWidget(c.view, c.family, measurer);
        EXPECT_EQ(root.kind, LayoutKind::widget);
        EXPECT_EQ(root.frame, c.widget);
        // Fatal because front() and back() below need children. The background, when there is one,
        // comes first and the content last; without one the content is the only child.
        ASSERT_EQ(root.children.size(), c.background ? 2u : 1u);
        if (c.background) {
            EXPECT_EQ(root.children.front().frame, *c.background);
        }
        EXPECT_EQ(root.children.back().frame, c.content);
    }
}

TEST(HostWidget, LaysOutTheAnswerInTheFirstSupportedFamily) {
    testing::FakeTextMeasurer measurer;
    const HostedWidget hosted =
        hostWidget(scriptedWidget(), WidgetRequest::timeline, measurer, testClock);
    EXPECT_EQ(hosted.family, WidgetFamily::systemMedium);
    EXPECT_EQ(hosted.layout.frame, (Rect{0, 0, 364, 170}));
    // The default entry's number 7 gives a 70 × 70 square, smaller than the 342 × 148 content
    // rectangle, so it sits at the top-left margin corner.
    EXPECT_EQ(hosted.layout.children.back().frame, (Rect{11, 11, 70, 70}));

    const RenderOptions options =
        widgetRenderOptions(WidgetFamily::systemSmall, 3, OutputFormat::svg);
    // The size stays in points: a scale of 3 is passed on separately and does not turn 170 into
    // 510.
    EXPECT_EQ(options.size, (Size{170, 170}));
    EXPECT_EQ(options.scale, 3);
    EXPECT_EQ(options.format, OutputFormat::svg);
    EXPECT_EQ(options.clipCornerRadius, 22);
}

} // namespace
} // namespace tirelo
