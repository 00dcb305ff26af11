/*
 * Checks the safe-to-spend widget by composing it from a changed copy of the sample snapshot, then
 * looking up text nodes in the laid-out tree by their full string. The first tests cover wording,
 * fonts and colours, including the negative and English variants. The later ones use long texts to
 * check how far the amount and the per-day line shrink, when the amount is cut, and how a wrapping
 * horizon shares the height.
 */
#include <gtest/gtest.h>

#include "presentation/colors.h"
#include "widget_fixture.h"

namespace tirelo {
namespace {

using fixture::textNode;

LayoutNode laidOut(const WidgetData& data) {
    return fixture::composeWidget<SafeToSpendWidget>(data);
}

TEST(SafeToSpendView, ShowsTheSnapshotTextsWithTheirStyles) {
    const WidgetData data = WidgetData::sample();
    const LayoutNode widget = laidOut(data);
    const LayoutNode& content = fixture::contentOf(widget);
    EXPECT_EQ(fixture::textStrings(content),
              (std::vector<std::string>{"Reste \u00e0 vivre", "1 240 \u20ac", "jusqu'au 28 nov.",
                                        "88 \u20ac par jour"}));

    // The boolean in each entry is for monospaced digits, expected on the amount alone.
    fixture::expectTextStyles(
        content,
        {
            {"Reste \u00e0 vivre", 12, Font::Weight::medium, false, mutedWhite()},
            {"1 240 \u20ac", 30, Font::Weight::bold, true, Color::white()},
            {"jusqu'au 28 nov.", 11.5, Font::Weight::regular, false, mutedWhite()},
            {"88 \u20ac par jour", 12, Font::Weight::semibold, false, Color::white().opacity(0.9)},
        });
}

TEST(SafeToSpendView, NegativeTurnsOnlyTheAmountCoral) {
    WidgetData data = WidgetData::sample();
    // The flag and the text are set separately because the snapshot carries amounts already
    // formatted.
    data.isNegative = true;
    data.available = "\u2212120 \u20ac";
    const LayoutNode widget = laidOut(data);
    const LayoutNode& content = fixture::contentOf(widget);
    EXPECT_EQ(textNode(content, "\u2212120 \u20ac").text->color, alertCoral());
    EXPECT_EQ(textNode(content, "Reste \u00e0 vivre").text->color, mutedWhite());
    EXPECT_EQ(textNode(content, "jusqu'au 28 nov.").text->color, mutedWhite());
    EXPECT_EQ(textNode(content, "88 \u20ac par jour").text->color, Color::white().opacity(0.9));
}

// The other three texts are ready-made strings in the snapshot, so the language does not translate
// them.
TEST(SafeToSpendView, EnglishChangesOnlyTheTitle) {
    WidgetData data = WidgetData::sample();
    data.language = "en";
    EXPECT_EQ(fixture::textStrings(fixture::contentOf(laidOut(data))),
              (std::vector<std::string>{"Safe to spend", "1 240 \u20ac", "jusqu'au 28 nov.",
                                        "88 \u20ac par jour"}));
}

TEST(SafeToSpendView, LongTextsShrinkWithinTheirLimits) {
    struct Case {
        const char* name;
        std::string available;
        std::string perDay;
    };
    const Case cases[] = {
        {"a little too long", "12 345 678 \u20ac", "1 234,56 \u20ac par jour"},
        {"far too long", "123 456 789 012 345 678 \u20ac",
         "123 456 789 \u20ac par jour ouvr\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetData data = WidgetData::sample();
        data.available = c.available;
        data.perDay = c.perDay;
        const LayoutNode widget = laidOut(data);
        const LayoutNode& content = fixture::contentOf(widget);
        const LayoutNode& amount = textNode(content, c.available);
        EXPECT_LT(amount.text->fontSize, 30);
        // The smallest sizes are 30 * 0.55 = 16.5 for the amount and 12 * 0.7 = 8.4 for the
        // per-day line. The 1e-9 absorbs floating-point rounding when a text lands exactly on its
        // limit.
        EXPECT_GE(amount.text->fontSize, 30 * 0.55 - 1e-9);
        EXPECT_LE(amount.frame.width, 148 + 0.01);
        const LayoutNode& perDay = textNode(content, c.perDay);
        EXPECT_LT(perDay.text->fontSize, 12);
        EXPECT_GE(perDay.text->fontSize, 12 * 0.7 - 1e-9);
        // The per-day line is held to its own 84-point frame, not to the 148 points of content
        // that limit the amount.
        EXPECT_LE(perDay.frame.width, 84 + 0.01);
        // Still on one line each.
        EXPECT_NEAR(amount.frame.height, amount.text->fontSize * 1.2090, 0.2);
    }
    // Past the smallest scale the amount is cut with an ellipsis.
    WidgetData data = WidgetData::sample();
    data.available = "123 456 789 012 345 678 901 234 \u20ac";
    const LayoutNode amountWidget = laidOut(data);
    const LayoutNode& amount = textNode(fixture::contentOf(amountWidget), data.available);
    EXPECT_NEAR(amount.text->fontSize, 16.5, 1e-9);
    // The node is found by its full string, while shown holds what is drawn after the cut.
    EXPECT_TRUE(amount.text->shown.ends_with("\u2026")) << amount.text->shown;
}

TEST(SafeToSpendView, AWrappingHorizonTakesTheSpacersRoom) {
    WidgetData data = WidgetData::sample();
    data.horizon = "jusqu'au vendredi 28 novembre, jour de la prochaine paie";
    const LayoutNode widget = laidOut(data);
    const LayoutNode& content = fixture::contentOf(widget);
    const LayoutNode& horizon = textNode(content, data.horizon);
    // One line at 11.5 points is about 13.9 high, so exceeding twice that means the horizon wraps
    // to at least three lines.
    EXPECT_GT(horizon.frame.height, 2 * 13.9);
    // The per-day line stays at the bottom of the content.
    const LayoutNode& perDay = textNode(content, data.perDay);
    EXPECT_NEAR(perDay.frame.y + perDay.frame.height, 159, 0.5);
    // The extra lines must come out of the spacer, without running into the per-day line.
    EXPECT_LE(horizon.frame.y + horizon.frame.height, perDay.frame.y);
}

} // namespace
} // namespace tirelo
