/*
 * Lays out the budget widget from variations of the sample data and checks the texts, colours and
 * frames in the resulting tree. Most tests change a few fields of the sample, compose the widget,
 * take its content and pick the bar's parts out of it by layout kind. Those parts are pointers
 * into the tree, so each test keeps the composed widget in a local while it reads them. Frames
 * share one coordinate space, in which the bar starts at x = 11 and is 148 wide.
 */
#include <gtest/gtest.h>

#include "presentation/colors.h"
#include "widget_fixture.h"

namespace tirelo {
namespace {

using fixture::solidFill;
using fixture::textNode;

// The laid-out bar: its reader, and the track, fill and tick (absent without pace).
struct Bar {
    Rect reader;
    const LayoutNode* track = nullptr;
    const LayoutNode* fill = nullptr;
    const LayoutNode* tick = nullptr;
};

// A wrong count is recorded with EXPECT, as ASSERT cannot be used in a function that returns a
// value. The pointers concerned then stay null, so callers assert them before dereferencing.
Bar barOf(const LayoutNode& content) {
    Bar bar;
    const auto readers = fixture::findAll(content, LayoutKind::geometryReader);
    EXPECT_EQ(readers.size(), 1u);
    if (!readers.empty()) {
        bar.reader = readers[0]->frame;
    }
    // Track and fill are both capsules and only their order tells them apart: the first found is
    // taken as the track. With any count but two, neither is set.
    const auto capsules = fixture::findAll(content, LayoutKind::capsule);
    EXPECT_EQ(capsules.size(), 2u);
    if (capsules.size() == 2) {
        bar.track = capsules[0];
        bar.fill = capsules[1];
    }
    // No tick is a valid result, for a budget without pace, so only a second one is an error here.
    const auto ticks = fixture::findAll(content, LayoutKind::roundedRectangle);
    EXPECT_LE(ticks.size(), 1u);
    if (!ticks.empty()) {
        bar.tick = ticks[0];
    }
    return bar;
}

// Headline and detail keep the sample's texts, whatever the fraction, so tests can look texts up
// by the same strings in each case.
WidgetData budgetSnapshot(double fraction, std::optional<double> pace, bool isOver) {
    WidgetData data = WidgetData::sample();
    data.budget->fraction = fraction;
    data.budget->pace = pace;
    data.budget->isOver = isOver;
    return data;
}

LayoutNode laidOut(const WidgetData& data) {
    return fixture::composeWidget<BudgetWidget>(data);
}

TEST(BudgetView, ShowsTitleHeadlineBarAndDetail) {
    const WidgetData data = WidgetData::sample();
    const LayoutNode widget = laidOut(data);
    const LayoutNode& content = fixture::contentOf(widget);
    EXPECT_EQ(fixture::textStrings(content),
              (std::vector<std::string>{"Budget du mois", "320 \u20ac restants",
                                        "1 enveloppe \u00e0 surveiller"}));

    fixture::expectTextStyles(
        content,
        {
            {"Budget du mois", 12, Font::Weight::medium, false, mutedWhite()},
            {"320 \u20ac restants", 21, Font::Weight::bold, true, Color::white()},
            {"1 enveloppe \u00e0 surveiller", 11.5, Font::Weight::regular, false, mutedWhite()},
        });

    const Bar bar = barOf(content);
    ASSERT_TRUE(bar.track && bar.fill && bar.tick);
    EXPECT_EQ(bar.reader.height, 13);
    EXPECT_EQ(solidFill(*bar.track), Color::white().opacity(0.16));
    EXPECT_EQ(solidFill(*bar.fill), colorFromHex("#5B5BF5"));
    EXPECT_EQ(solidFill(*bar.tick), Color::white().opacity(0.9));
    EXPECT_EQ(bar.tick->shape->cornerRadius, 1);
}

TEST(BudgetView, BarFollowsFractionAndPace) {
    struct Case {
        const char* name;
        double fraction;
        std::optional<double> pace;
        double fillWidth;
        std::optional<double> tickX; // from the bar's leading edge
    };
    // The bar's expected width, itself checked below against the reader. The sample's fill is 0.74
    // * 148 = 109.52 wide and its tick starts at 0.8 * 148 - 1 = 117.4.
    const double w = 148;
    const Case cases[] = {
        {"sample", 0.74, 0.8, 0.74 * w, 0.8 * w - 1},
        {"fraction below 0", -0.3, 0.5, 7, 0.5 * w - 1},
        {"fraction 0.02 is under the stub", 0.02, 0.5, 7, 0.5 * w - 1},
        {"fraction above 1", 1.4, 0.5, w, 0.5 * w - 1},
        {"pace absent", 0.5, std::nullopt, 0.5 * w, std::nullopt},
        {"pace 0", 0.5, 0.0, 0.5 * w, -1},
        {"pace above 1", 0.5, 1.2, 0.5 * w, w - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutNode widget = laidOut(budgetSnapshot(c.fraction, c.pace, false));
        const Bar bar = barOf(fixture::contentOf(widget));
        ASSERT_TRUE(bar.track && bar.fill);
        EXPECT_NEAR(bar.reader.width, w, 1e-6);
        EXPECT_NEAR(bar.track->frame.x, 11, 1e-6);
        EXPECT_NEAR(bar.track->frame.width, w, 1e-6);
        EXPECT_NEAR(bar.track->frame.height, 13, 1e-6);
        EXPECT_NEAR(bar.fill->frame.x, 11, 1e-6);
        EXPECT_NEAR(bar.fill->frame.width, c.fillWidth, 1e-6);
        EXPECT_NEAR(bar.fill->frame.y, bar.reader.y, 1e-6);
        ASSERT_EQ(bar.tick != nullptr, c.tickX.has_value());
        if (c.tickX) {
            // The offset counts from the bar's edge, the frame from the widget's. At pace 0 the
            // tick spans 10 to 12, half of it left of the bar; at pace 1 it spans 158 to 160,
            // around the bar's end at 159.
            EXPECT_NEAR(bar.tick->frame.x, 11 + *c.tickX, 1e-6);
            EXPECT_NEAR(bar.tick->frame.width, 2, 1e-6);
            EXPECT_NEAR(bar.tick->frame.height, 13, 1e-6);
            EXPECT_NEAR(bar.tick->frame.y, bar.reader.y, 1e-6);
        }
    }
}

TEST(BudgetView, OverTurnsHeadlineAndFillCoral) {
    const LayoutNode widget = laidOut(budgetSnapshot(0.74, 0.8, true));
    const LayoutNode& content = fixture::contentOf(widget);
    EXPECT_EQ(textNode(content, "320 \u20ac restants").text->color, alertCoral());
    EXPECT_EQ(textNode(content, "Budget du mois").text->color, mutedWhite());
    EXPECT_EQ(textNode(content, "1 enveloppe \u00e0 surveiller").text->color, mutedWhite());
    const Bar bar = barOf(content);
    ASSERT_TRUE(bar.track && bar.fill && bar.tick);
    EXPECT_EQ(solidFill(*bar.fill), alertCoral());
    EXPECT_EQ(solidFill(*bar.track), Color::white().opacity(0.16));
    EXPECT_EQ(solidFill(*bar.tick), Color::white().opacity(0.9));
    EXPECT_NEAR(bar.fill->frame.width, 0.74 * 148, 1e-6) << "isOver changes colours only";
}

TEST(BudgetView, AccentAndLanguage) {
    WidgetData data = WidgetData::sample();
    // An accent that is no hex colour does not fail the layout: the fill turns black, as checked
    // at the end.
    data.accentHex = "not a colour";
    data.language = "en";
    const LayoutNode widget = laidOut(data);
    const LayoutNode& content = fixture::contentOf(widget);
    // Only the title follows the language. Headline and detail come ready-made in the data, so
    // they stay French.
    EXPECT_EQ(fixture::textStrings(content),
              (std::vector<std::string>{"This month's budget", "320 \u20ac restants",
                                        "1 enveloppe \u00e0 surveiller"}));
    EXPECT_EQ(solidFill(*barOf(content).fill), Color::black());
}

TEST(BudgetView, LongHeadlineWrapsToTwoLinesThenShrinks) {
    WidgetData data = WidgetData::sample();
    data.budget->headline = "320 \u20ac restants sur 900 \u20ac";
    const LayoutNode twoLinesWidget = laidOut(data);
    const LayoutNode& twoLines =
        textNode(fixture::contentOf(twoLinesWidget), data.budget->headline);
    // Wrapping comes before shrinking: while two lines suffice, the font keeps its full 21 points.
    // Two lines at 1.2090 times the size make 2 * 21 * 1.2090 = 50.78.
    EXPECT_EQ(twoLines.text->fontSize, 21);
    EXPECT_NEAR(twoLines.frame.height, 2 * 21 * 1.2090, 0.2);

    data.budget->headline = "1 320 \u20ac restants sur un budget de 2 000 \u20ac ce mois";
    const LayoutNode shrunkWidget = laidOut(data);
    // The node is looked up by the complete headline, so the text it holds is the full string even
    // when shrunk.
    const LayoutNode& shrunk = textNode(fixture::contentOf(shrunkWidget), data.budget->headline);
    EXPECT_LT(shrunk.text->fontSize, 21);
    // Shrinking stops at 0.7 of the size, 14.7 points; the tiny margin absorbs rounding.
    EXPECT_GE(shrunk.text->fontSize, 21 * 0.7 - 1e-9);
    EXPECT_LE(shrunk.frame.width, 148 + 0.01);
}

} // namespace
} // namespace tirelo
