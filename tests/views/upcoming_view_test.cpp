/*
 * Composes the upcoming widget from sample data, with its lines, language or total replaced where
 * a test needs it, and checks the resulting layout tree. Each test goes from WidgetData through
 * laidOut to the content subtree, then queries that subtree for texts, rectangles and identities.
 * The composed widget has to stay in a named local while it is inspected, because contentOf
 * returns a reference into it. Nothing is rasterized: the checks read frames, fonts and colours
 * straight from the nodes.
 */
#include <gtest/gtest.h>

#include "presentation/colors.h"
#include "widget_fixture.h"

namespace tirelo {
namespace {

using fixture::textNode;

LayoutNode laidOut(const WidgetData& data) {
    return fixture::composeWidget<UpcomingWidget>(data);
}

// Every text derives from `n`, so a row can be found by its number: line(2, true) has id "2",
// "Marchand 2", "dans 2 j" and "−20 €". The minus sign stays even for income, so only the flag
// tells the two kinds apart.
WidgetData::Line line(int n, bool isIncome = false) {
    const std::string id = std::to_string(n);
    return {id, "Marchand " + id, "dans " + id + " j", "\u2212" + id + "0 \u20ac", isIncome};
}

// Only the list is replaced. The total and period keep their sample values, which is why tests
// expect "1 019 €" and "sur 14 jours" whatever the rows are.
WidgetData withLines(std::vector<WidgetData::Line> lines) {
    WidgetData data = WidgetData::sample();
    data.upcoming = std::move(lines);
    return data;
}

// The ForEach identities in drawing order, one per separator and per row.
std::vector<std::string> identities(const LayoutNode& root) {
    std::vector<std::string> ids;
    fixture::visit(root, [&](const LayoutNode& node) {
        // Nodes without an identity are skipped, and repeated ones are kept, since a separator and
        // its row share the same id.
        if (node.id) {
            ids.push_back(*node.id);
        }
    });
    return ids;
}

TEST(UpcomingView, ListsAtMostFourRowsWithSeparatorsBetween) {
    struct Case {
        const char* name;
        std::vector<WidgetData::Line> lines;
        std::vector<std::string> merchants;
        std::size_t separators;
    };
    const Case cases[] = {
        {"one line", {line(1)}, {"Marchand 1"}, 0},
        {"two lines", {line(1), line(2)}, {"Marchand 1", "Marchand 2"}, 1},
        {"six lines: the first four",
         {line(1), line(2), line(3), line(4), line(5), line(6)},
         {"Marchand 1", "Marchand 2", "Marchand 3", "Marchand 4"},
         3},
        {"snapshot order is kept",
         {line(9), line(3), line(7)},
         {"Marchand 9", "Marchand 3", "Marchand 7"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutNode widget = laidOut(withLines(c.lines));
        const LayoutNode& content = fixture::contentOf(widget);
        std::vector<std::string> merchants;
        for (const std::string& text : fixture::textStrings(content)) {
            // The prefix given by line() picks the merchants out from the heading, total, days and
            // amounts.
            if (text.starts_with("Marchand")) {
                merchants.push_back(text);
            }
        }
        EXPECT_EQ(merchants, c.merchants);
        const auto separators = fixture::findAll(content, LayoutKind::rectangle);
        EXPECT_EQ(separators.size(), c.separators);
        for (const LayoutNode* separator : separators) {
            EXPECT_NEAR(separator->frame.height, 1, 1e-9);
            // The separators span the list column: 139 + 214 = 353, the trailing edge the amounts
            // are also held to.
            EXPECT_NEAR(separator->frame.x, 139, 0.5);
            EXPECT_NEAR(separator->frame.width, 214, 0.5);
            EXPECT_EQ(fixture::solidFill(*separator), Color::white().opacity(0.1));
        }
        // Three header texts (heading, total, period) plus merchant, days and amount per row: four
        // rows give 15. An extra message would make it 16.
        EXPECT_EQ(fixture::findAll(content, LayoutKind::text).size(), 3 + 3 * c.merchants.size())
            << "no empty-list line beside rows";
    }
}

// Four rows give seven identities: the first row has no separator above it, while each later id
// appears twice, separator first.
TEST(UpcomingView, RowsAreIdentifiedByLineId) {
    const LayoutNode widget = laidOut(WidgetData::sample());
    // Each separator belongs to the row below it.
    const std::vector<std::string> expected{"1", "2", "2", "3", "3", "4", "4"};
    EXPECT_EQ(identities(fixture::contentOf(widget)), expected);
}

TEST(UpcomingView, RowTextStyles) {
    // Both amounts carry a minus sign, so the green expected on the second can only come from its
    // income flag.
    const LayoutNode widget = laidOut(withLines({line(1), line(2, true)}));
    const LayoutNode& content = fixture::contentOf(widget);
    fixture::expectTextStyles(
        content, {
                     {"\u00c0 venir", 12, Font::Weight::medium, false, mutedWhite()},
                     {"1 019 \u20ac", 26, Font::Weight::bold, true, Color::white()},
                     {"sur 14 jours", 11.5, Font::Weight::regular, false, mutedWhite()},
                     {"Marchand 1", 12.5, Font::Weight::medium, false, Color::white()},
                     {"dans 1 j", 10.5, Font::Weight::regular, false, mutedWhite()},
                     {"\u221210 \u20ac", 12.5, Font::Weight::semibold, true, Color::white()},
                     {"Marchand 2", 12.5, Font::Weight::medium, false, Color::white()},
                     {"dans 2 j", 10.5, Font::Weight::regular, false, mutedWhite()},
                     {"\u221220 \u20ac", 12.5, Font::Weight::semibold, true, incomeGreen()},
                 });
    // The amount sits at the trailing edge of the list column.
    const LayoutNode& amount = textNode(content, "\u221210 \u20ac");
    EXPECT_NEAR(amount.frame.x + amount.frame.width, 353, 0.01);
}

TEST(UpcomingView, EmptyListShowsOneLineInsteadOfRows) {
    struct Case {
        const char* name;
        // With nullopt the view is expected in French. The language changes the heading and the
        // empty-list message, but "sur 14 jours" comes from the data and stays as it is.
        std::optional<std::string> language;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"French",
         std::nullopt,
         {"\u00c0 venir", "1 019 \u20ac", "sur 14 jours",
          "Rien de pr\u00e9vu dans les deux semaines."}},
        {"English",
         "en",
         {"Upcoming", "1 019 \u20ac", "sur 14 jours", "Nothing planned in the next two weeks."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetData data = withLines({});
        data.language = c.language;
        const LayoutNode widget = laidOut(data);
        const LayoutNode& content = fixture::contentOf(widget);
        EXPECT_EQ(fixture::textStrings(content), c.expected);
        EXPECT_TRUE(fixture::findAll(content, LayoutKind::rectangle).empty());
        // The message is looked up as the last expected string, so it has to stay at the end of
        // each case's list.
        const LayoutNode& message = textNode(content, c.expected.back());
        EXPECT_EQ(message.text->fontSize, 12);
        EXPECT_EQ(message.text->weight, Font::Weight::regular);
        EXPECT_EQ(message.text->color, mutedWhite());
        EXPECT_NEAR(message.frame.x, 139, 0.5) << "starts at the list column's leading edge";
        EXPECT_NEAR(message.frame.y, 11, 0.01);
    }
}

TEST(UpcomingView, WideTotalShrinksThenTruncates) {
    WidgetData data = WidgetData::sample();
    // Long enough to need a smaller font, yet short enough to be shown whole.
    data.upcomingTotal = "123 456 \u20ac";
    const LayoutNode shrunkWidget = laidOut(data);
    const LayoutNode& shrunk = textNode(fixture::contentOf(shrunkWidget), data.upcomingTotal);
    EXPECT_LT(shrunk.text->fontSize, 26);
    // The smallest size is 0.6 of the full one: 26 × 0.6 = 15.6. The margin absorbs floating-point
    // error.
    EXPECT_GE(shrunk.text->fontSize, 15.6 - 1e-9);
    EXPECT_LE(shrunk.frame.width, 112 + 0.01);
    EXPECT_EQ(shrunk.text->shown, data.upcomingTotal);

    data.upcomingTotal = "12 345 678 901 \u20ac";
    const LayoutNode cutWidget = laidOut(data);
    // The node still holds the full string after truncation, so it is found by the whole total;
    // only `shown` ends in an ellipsis.
    const LayoutNode& cut = textNode(fixture::contentOf(cutWidget), data.upcomingTotal);
    EXPECT_NEAR(cut.text->fontSize, 15.6, 1e-9);
    EXPECT_TRUE(cut.text->shown.ends_with("\u2026")) << cut.text->shown;
}

} // namespace
} // namespace tirelo
