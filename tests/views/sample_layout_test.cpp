// The built-in sample's three widgets laid out at their family sizes, against the reference
// numbers worked out for the layout engine (widget coordinates, within 0.1 point: the same
// figures, to the same precision, as the toolkit's worked examples built by hand).

#include <gtest/gtest.h>

#include "widget_fixture.h"

namespace tirelo {
namespace {

using fixture::textNode;
constexpr double tolerance = 0.1;

// Holds the expected edges of one node, not its size, so that neighbours can be compared directly:
// one child's y1 plus the stack's spacing is the next child's y0.
struct Span {
    const char* what;
    // May be null when a lookup such as parentOf finds nothing, and expectSpans checks it before
    // use. The pointer refers into a laid-out tree, which must outlive the span.
    const LayoutNode* node;
    double x0;
    std::optional<double> x1; // unset where the reference gives no width
    double y0, y1;
};

void expectSpans(const std::vector<Span>& spans) {
    for (const Span& s : spans) {
        SCOPED_TRACE(s.what);
        // ASSERT returns from this helper alone: the remaining spans are skipped, but the calling
        // test goes on.
        ASSERT_NE(s.node, nullptr);
        const Rect& f = s.node->frame;
        EXPECT_NEAR(f.x, s.x0, tolerance);
        if (s.x1) {
            EXPECT_NEAR(f.x + f.width, *s.x1, tolerance);
        }
        EXPECT_NEAR(f.y, s.y0, tolerance);
        EXPECT_NEAR(f.y + f.height, s.y1, tolerance);
    }
}

TEST(SampleLayout, SafeToSpend) {
    // Kept in a local because the spans below hold pointers to nodes of this tree.
    const LayoutNode widget = fixture::composeWidget<SafeToSpendWidget>(WidgetData::sample());
    const LayoutNode& content = fixture::contentOf(widget);
    const LayoutNode& perDay = textNode(content, "88 \u20ac par jour");
    const auto spacers = fixture::findAll(content, LayoutKind::spacer);
    ASSERT_EQ(spacers.size(), 1u);
    // The per-day text and its frame are separate entries: the text is 74.22 wide, while the frame
    // around it takes its full 84 and ends at 11 + 84 = 95. The spacer has equal x edges because
    // it has no width.
    expectSpans({
        {"content", &content, 11, 159, 11, 159},
        {"title", &textNode(content, "Reste \u00e0 vivre"), 11, 11 + 73.77, 11, 25.52},
        {"amount", &textNode(content, "1 240 \u20ac"), 11, 11 + 109.80, 27.52, 63.79},
        {"horizon", &textNode(content, "jusqu'au 28 nov."), 11, 11 + 87.88, 65.79, 79.71},
        {"spacer", spacers[0], 11, 11, 81.71, 142.48},
        {"per-day", &perDay, 11, 11 + 74.22, 144.48, 159},
        {"per-day frame", fixture::parentOf(content, &perDay), 11, 95, 144.48, 159},
    });
    EXPECT_EQ(textNode(content, "1 240 \u20ac").text->fontSize, 30) << "no scaling";
}

TEST(SampleLayout, Budget) {
    const LayoutNode widget = fixture::composeWidget<BudgetWidget>(WidgetData::sample());
    const LayoutNode& content = fixture::contentOf(widget);
    const auto readers = fixture::findAll(content, LayoutKind::geometryReader);
    const auto capsules = fixture::findAll(content, LayoutKind::capsule);
    const auto ticks = fixture::findAll(content, LayoutKind::roundedRectangle);
    ASSERT_EQ(readers.size(), 1u);
    // The two capsules are told apart by order alone: the track is drawn first and the fill on top
    // of it. Swapping the layers in the view would swap these indices.
    ASSERT_EQ(capsules.size(), 2u);
    ASSERT_EQ(ticks.size(), 1u);
    const LayoutNode& headline = textNode(content, "320 \u20ac restants");
    // The bar spans the 148 points of content, so the fill's 109.52 is 0.74 of the width. The
    // tick's left edge at 117.4 is 0.8 of it less 1, which centres the 2-point mark.
    expectSpans({
        {"title", &textNode(content, "Budget du mois"), 11, std::nullopt, 11, 25.52},
        {"headline, one line", &headline, 11, 11 + 141.98, 28.52, 53.91},
        {"bar", readers[0], 11, 159, 129.08, 142.08},
        {"track", capsules[0], 11, 159, 129.08, 142.08},
        {"fill", capsules[1], 11, 11 + 109.52, 129.08, 142.08},
        {"tick, drawn at its offset", ticks[0], 11 + 117.4, 11 + 119.4, 129.08, 142.08},
        {"detail", &textNode(content, "1 enveloppe \u00e0 surveiller"), 11, std::nullopt, 145.08,
         159},
    });
    EXPECT_EQ(headline.text->fontSize, 21) << "no scaling";
}

TEST(SampleLayout, Upcoming) {
    const LayoutNode widget = fixture::composeWidget<UpcomingWidget>(WidgetData::sample());
    const LayoutNode& content = fixture::contentOf(widget);
    const auto vstacks = fixture::findAll(content, LayoutKind::vstack);
    // Summary column, list column, then one merchant/due column per row.
    ASSERT_GE(vstacks.size(), 2u);
    // The stacks come in tree order, so the first two are the columns. Their parents are measured
    // because the frame around each stack sets the column's width: the summary's 112 points end at
    // 123, and the list starts 16 further on.
    const LayoutNode* summary = fixture::parentOf(content, vstacks[0]);
    const LayoutNode* list = fixture::parentOf(content, vstacks[1]);
    const auto spacers = fixture::findAll(*summary, LayoutKind::spacer);
    ASSERT_EQ(spacers.size(), 1u);
    expectSpans({
        {"content", &content, 11, 353, 11, 159},
        {"summary column", summary, 11, 123, 11, 159},
        {"list column", list, 139, 353, 11, 159},
        {"title", &textNode(content, "\u00c0 venir"), 11, std::nullopt, 11, 25.52},
        {"total", &textNode(content, "1 019 \u20ac"), 11, 11 + 95.16, 27.52, 58.95},
        {"caption", &textNode(content, "sur 14 jours"), 11, std::nullopt, 60.95, 74.87},
        {"summary spacer", spacers[0], 11, 11, 76.87, 159},
    });

    struct Row {
        const char* merchant;
        const char* amount;
        double y0;
        double amountX;
    };
    // Tops are 36.84 apart, a 35.84-point row plus its 1-point separator: 11, 47.84, 84.68,
    // 121.52. Merchants share a left edge and amounts a right edge, so the amount's start is the
    // one horizontal figure that differs per row.
    const Row rows[] = {
        {"Loyer", "\u2212890 \u20ac", 11, 307.86},
        {"Navigo", "\u221289 \u20ac", 47.84, 316.24},
        {"Salaire", "+2 950 \u20ac", 84.68, 296.38},
        {"\u00c9lectricit\u00e9", "\u221240 \u20ac", 121.52, 316.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.merchant);
        const LayoutNode& merchant = textNode(content, row.merchant);
        const LayoutNode& amount = textNode(content, row.amount);
        // The row's 4-point padding puts the merchant 4 below the row's top.
        EXPECT_NEAR(merchant.frame.x, 139, tolerance);
        EXPECT_NEAR(merchant.frame.y, row.y0 + 4, tolerance);
        EXPECT_NEAR(merchant.frame.height, 15.13, tolerance);
        EXPECT_NEAR(amount.frame.x, row.amountX, tolerance);
        EXPECT_NEAR(amount.frame.x + amount.frame.width, 353, tolerance);
        // The amount is centred in the row's padded interior: (35.84 - 8 - 15.13) / 2 is about
        // 6.36, added to the 4 points of padding.
        EXPECT_NEAR(amount.frame.y, row.y0 + 4 + 6.36, tolerance);
        EXPECT_NEAR(amount.frame.height, 15.13, tolerance);
    }
    const auto separators = fixture::findAll(content, LayoutKind::rectangle);
    // Four rows have three separators, as the first row has none above it. The loop below indexes
    // up to 2, so the count must hold first.
    ASSERT_EQ(separators.size(), 3u);
    // One point high across the list column, just above each row after the first.
    const double separatorTops[] = {46.84, 83.68, 120.52};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("separator " + std::to_string(i + 1));
        expectSpans(
            {{"separator", separators[i], 139, 353, separatorTops[i], separatorTops[i] + 1}});
    }
}

} // namespace
} // namespace tirelo
