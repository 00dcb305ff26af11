// The reference layouts of the three widgets with the sample snapshot, built with the toolkit
// (the list's rows with the widget's own row view) and measured with the real fonts. Figures that
// come from Inter's metrics are checked to within 0.1 point.

#include <string>
#include <vector>

#include "support/layout_tree.h"
#include "toolkit/layout_test_support.h"
#include "toolkit/text_engine.h"
#include "views/upcoming_widget_view.h"

namespace tirelo::testing {
namespace {

// Used for figures that depend on text measurement. Calls to framesNear without this argument fall
// back on that helper's own default.
constexpr double tolerance = 0.1;
// Taken off both sides: a 170-point widget leaves 170 - 2 * 11 = 148 points of content, from 11 to
// 159.
constexpr double margin = 11;

const Color mutedWhite = Color::white().opacity(0.62);

// The content rectangle of a widget: inside the margins.
LayoutNode layOutContent(const View& view, Size widget) {
    // The first pair is the size offered to the view and the second its origin. Passing the
    // margins as the origin makes the resulting frames widget coordinates, so expected figures
    // start at 11 and not at 0.
    return layout(view, {widget.width - 2 * margin, widget.height - 2 * margin}, {margin, margin},
                  textMeasurer());
}

::testing::AssertionResult spans(const LayoutNode& node, double from, double to,
                                 bool vertical = true) {
    // Compares the start and the end, not the start and the length, so expected values can be
    // chained from one child to the next. Pass false to check the horizontal extent.
    double start = vertical ? node.frame.y : node.frame.x;
    double length = vertical ? node.frame.height : node.frame.width;
    if (near(start, from, tolerance) && near(start + length, to, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << kindName(node.kind) << " spans " << start << "–"
                                         << start + length << ", expected " << from << "–" << to;
}

using testing::findText;

// The vertical figures are a running sum of heights and 2-point gaps: 11 + 14.52 = 25.52, the
// amount starts at 27.52 and ends at 63.79, and the horizon runs from 65.79 to 79.71. The per-day
// line is found from the bottom: 159 - 14.52 = 144.48.
TEST(LayoutWorkedExamples, SafeToSpendSmall) {
    View content =
        VStack(HorizontalAlignment::leading, 2,
               {
                   Text("Reste à vivre")
                       .font(Font::system(12, Font::Weight::medium))
                       .foregroundStyle(mutedWhite),
                   Text("1 240 €")
                       .font(Font::system(30, Font::Weight::bold))
                       .monospacedDigit()
                       .foregroundStyle(Color::white())
                       .lineLimit(1)
                       .minimumScaleFactor(0.55),
                   Text("jusqu'au 28 nov.").font(Font::system(11.5)).foregroundStyle(mutedWhite),
                   Spacer(0),
                   Text("88 € par jour")
                       .font(Font::system(12, Font::Weight::semibold))
                       .foregroundStyle(Color::white().opacity(0.9))
                       .lineLimit(1)
                       .minimumScaleFactor(0.7)
                       .frame(FlexibleFrame{.maxWidth = 84, .alignment = Alignment::leading}),
               })
            .frame(FlexibleFrame{
                .maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});

    // The root is the flexible frame, which fills the 148 by 148 content. The stack is its single
    // child, placed at the top-leading corner.
    LayoutNode root = layOutContent(content, {170, 170});
    EXPECT_TRUE(framesNear(root.frame, {11, 11, 148, 148}, tolerance));
    const LayoutNode& stack = root.children.at(0);
    // The stack is as wide as its widest child, the amount at 109.80, but as high as the content
    // because the spacer takes up the slack.
    EXPECT_TRUE(framesNear(stack.frame, {11, 11, 109.80, 148}, tolerance));
    ASSERT_EQ(stack.children.size(), 5u);

    const LayoutNode& title = stack.children[0];
    const LayoutNode& amount = stack.children[1];
    const LayoutNode& horizon = stack.children[2];
    const LayoutNode& spacer = stack.children[3];
    const LayoutNode& perDay = stack.children[4];
    EXPECT_TRUE(framesNear(title.frame, {11, 11, 73.77, 14.52}, tolerance));
    EXPECT_TRUE(framesNear(amount.frame, {11, 27.52, 109.80, 36.27}, tolerance));
    EXPECT_EQ(amount.text->fontSize, 30); // scale 1
    EXPECT_TRUE(framesNear(horizon.frame, {11, 65.79, 87.88, 13.92}, tolerance));
    // The spacer gets what the texts and the four gaps leave: 148 - 79.23 - 8 = 60.77, which is
    // 142.48 - 81.71.
    EXPECT_TRUE(spans(spacer, 81.71, 142.48));
    // The frame with maxWidth 84 takes its full 84 points although the text inside needs 74.22.
    // The frame and its text are therefore checked separately.
    EXPECT_TRUE(framesNear(perDay.frame, {11, 144.48, 84, 14.52}, tolerance));
    EXPECT_TRUE(framesNear(perDay.children.at(0).frame, {11, 144.48, 74.22, 14.52}, tolerance));
}

// The budget bar as the budget view builds it: a reader whose content reads its width.
View budgetBar(double fraction, double pace, Color accent) {
    // The closure copies fraction, pace and accent because it runs during layout, after this
    // function has returned. The fill is at least 7 points wide: at a width of 140, a fraction of
    // 0.01 would give 1.4 and is raised to 7. Subtracting 1 from the tick's offset centres its 2
    // points on the pace position.
    return GeometryReader([=](Size size) {
               return ZStack(Alignment::leading,
                             {
                                 Capsule()
                                     .fill(Color::white().opacity(0.16))
                                     .frame(FrameSize{size.width, size.height}),
                                 Capsule().fill(accent).frame(
                                     FrameSize{std::max(7.0, size.width * fraction), size.height}),
                                 RoundedRectangle(1)
                                     .fill(Color::white().opacity(0.9))
                                     .frame(FrameSize{2, 13})
                                     .offset(size.width * pace - 1, 0),
                             })
                   .frame(FrameSize{.height = size.height});
           })
        .frame(FrameSize{.height = 13});
}

TEST(LayoutWorkedExamples, BudgetBarAlone) {
    const Color accent = Color::sRGB(0x5B / 255.0, 0x5B / 255.0, 0xF5 / 255.0);
    // The bar is offered 40 points of height but its outer frame fixes 13, so the expected frames
    // are 13 high. The empty origin puts them at (0, 0).
    LayoutNode bar = layout(budgetBar(0.74, 0.8, accent), {140, 40}, {}, textMeasurer());
    EXPECT_TRUE(framesNear(bar.frame, {0, 0, 140, 13}));
    const LayoutNode& reader = bar.children.at(0);
    EXPECT_TRUE(framesNear(reader.frame, {0, 0, 140, 13}));
    // The path down is outer frame, reader, the inner frame that fixes the height, then the
    // layered stack. Adding or removing a modifier in budgetBar changes the number of steps.
    const LayoutNode& stack = reader.children.at(0).children.at(0);
    EXPECT_EQ(stack.kind, LayoutKind::zstack);
    EXPECT_TRUE(framesNear(stack.frame, {0, 0, 140, 13}));
    ASSERT_EQ(stack.children.size(), 3u);
    EXPECT_TRUE(framesNear(stack.children[0].frame, {0, 0, 140, 13}));
    // The fill is 140 * 0.74 = 103.6 wide, above the 7-point minimum.
    EXPECT_TRUE(framesNear(stack.children[1].frame, {0, 0, 103.6, 13}));
    // The tick starts at 140 * 0.8 - 1 = 111. Its expected frame includes the offset.
    EXPECT_TRUE(framesNear(stack.children[2].frame, {111, 0, 2, 13}));
}

// With 3-point gaps the headline starts at 25.52 + 3 = 28.52. The last two children are placed
// from the bottom edge: the detail starts at 159 - 13.92 = 145.08, so the bar ends at 142.08 and
// starts 13 higher, at 129.08.
TEST(LayoutWorkedExamples, BudgetSmall) {
    const Color accent = Color::sRGB(0x5B / 255.0, 0x5B / 255.0, 0xF5 / 255.0);
    View content =
        VStack(HorizontalAlignment::leading, 3,
               {
                   Text("Budget du mois")
                       .font(Font::system(12, Font::Weight::medium))
                       .foregroundStyle(mutedWhite),
                   Text("320 € restants")
                       .font(Font::system(21, Font::Weight::bold))
                       .monospacedDigit()
                       .foregroundStyle(Color::white())
                       .lineLimit(2)
                       .minimumScaleFactor(0.7)
                       .fixedSize(false, true),
                   Spacer(0),
                   budgetBar(0.74, 0.8, accent),
                   Text("1 enveloppe à surveiller")
                       .font(Font::system(11.5))
                       .foregroundStyle(mutedWhite)
                       .lineLimit(1)
                       .minimumScaleFactor(0.8),
               })
            .frame(FlexibleFrame{
                .maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});

    LayoutNode root = layOutContent(content, {170, 170});
    const LayoutNode& stack = root.children.at(0);
    ASSERT_EQ(stack.children.size(), 5u);
    EXPECT_TRUE(spans(stack.children[0], 11, 25.52));
    // Looked up by its string, so the check does not depend on nodes that the fixedSize modifier
    // may put around the text.
    const LayoutNode* headline = findText(stack.children[1], "320 € restants");
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(spans(*headline, 28.52, 53.91));
    EXPECT_NEAR(headline->frame.width, 141.98, tolerance); // one line at 21 points
    EXPECT_EQ(headline->text->fontSize, 21);
    EXPECT_TRUE(spans(stack.children[3], 129.08, 142.08));
    EXPECT_TRUE(spans(stack.children[4], 145.08, 159));

    // One step more than in the test of the bar alone, since the path starts at the budget stack:
    // child 3 is the bar's outer frame, followed by the reader, the inner frame and the layers.
    const LayoutNode& layers = stack.children[3].children.at(0).children.at(0).children.at(0);
    // Here the bar is 148 wide, so the fill is 148 * 0.74 = 109.52 and the tick starts at 148 *
    // 0.8 - 1 = 117.4. Both are shifted by the margin of 11.
    EXPECT_TRUE(spans(layers.children.at(1), 11, 11 + 109.52, false));
    EXPECT_TRUE(spans(layers.children.at(2), 11 + 117.4, 11 + 119.4, false));
}

// Two columns share the 342 points of content: the summary takes a fixed 112, the gap 16, and the
// list the remaining 214. The list therefore starts at 11 + 112 + 16 = 139 and ends at 353.
TEST(LayoutWorkedExamples, UpcomingMedium) {
    const std::vector<WidgetData::Line> lines = {
        {"1", "Loyer", "dans 3 j", "−890 €", false},
        {"2", "Navigo", "dans 5 j", "−89 €", false},
        {"3", "Salaire", "dans 6 j", "+2 950 €", true},
        {"4", "Électricité", "dans 9 j", "−40 €", false},
    };
    // Each line is paired with its index so that the row builder can tell the first row, which has
    // no separator above it. The identity still comes from the line's own id.
    std::vector<std::pair<std::size_t, WidgetData::Line>> numbered;
    for (std::size_t i = 0; i < lines.size(); ++i)
        numbered.emplace_back(i, lines[i]);

    View summary =
        VStack(HorizontalAlignment::leading, 2,
               {
                   Text("À venir")
                       .font(Font::system(12, Font::Weight::medium))
                       .foregroundStyle(mutedWhite),
                   Text("1 019 €")
                       .font(Font::system(26, Font::Weight::bold))
                       .monospacedDigit()
                       .foregroundStyle(Color::white())
                       .lineLimit(1)
                       .minimumScaleFactor(0.6),
                   Text("sur 14 jours").font(Font::system(11.5)).foregroundStyle(mutedWhite),
                   Spacer(0),
               })
            .frame(FrameSize{.width = 112, .alignment = Alignment::leading});
    View list = VStack(HorizontalAlignment::center, 0,
                       {
                           ForEach(
                               numbered, [](const auto& pair) { return pair.second.id; },
                               [](const auto& pair) {
                                   // The group adds no node of its own to the list, and a false
                                   // condition contributes no child. The first line thus yields
                                   // one child and each later line two.
                                   return Group({
                                       If(pair.first > 0, Rectangle()
                                                              .fill(Color::white().opacity(0.1))
                                                              .frame(FrameSize{.height = 1})),
                                       upcomingRow(pair.second),
                                   });
                               }),
                           Spacer(0),
                       })
                    .frame(FlexibleFrame{.maxWidth = infinity});
    View content =
        HStack(VerticalAlignment::top, 16, {summary, list})
            .frame(FlexibleFrame{
                .maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});

    LayoutNode root = layOutContent(content, {364, 170});
    const LayoutNode& columns = root.children.at(0);
    const LayoutNode& summaryFrame = columns.children.at(0);
    const LayoutNode& listFrame = columns.children.at(1);
    EXPECT_TRUE(framesNear(summaryFrame.frame, {11, 11, 112, 148}, tolerance));
    EXPECT_TRUE(framesNear(listFrame.frame, {139, 11, 214, 148}, tolerance));

    const LayoutNode& summaryStack = summaryFrame.children.at(0);
    ASSERT_EQ(summaryStack.children.size(), 4u);
    EXPECT_TRUE(spans(summaryStack.children[0], 11, 25.52));
    EXPECT_TRUE(framesNear(summaryStack.children[1].frame, {11, 27.52, 95.16, 31.43}, tolerance));
    EXPECT_EQ(summaryStack.children[1].text->fontSize, 26);
    EXPECT_TRUE(spans(summaryStack.children[2], 60.95, 74.87));
    EXPECT_TRUE(spans(summaryStack.children[3], 76.87, 159));

    // Rows and separators, flattened into the list: row, separator, row, separator, row, ...
    const LayoutNode& listStack = listFrame.children.at(0);
    // Four rows, three separators and the closing spacer make eight. The index arithmetic below
    // relies on this count and order.
    ASSERT_EQ(listStack.children.size(), 8u);
    struct Row {
        double top, bottom, amountX;
    };
    // Each row is 35.84 high and followed by a 1-point separator, so the next top is the previous
    // bottom plus 1: 46.84 + 1 = 47.84. The last figure is the left edge of the amount, which
    // varies with the text's width.
    const Row rows[] = {{11, 46.84, 307.86},
                        {47.84, 83.68, 316.24},
                        {84.68, 120.52, 296.38},
                        {121.52, 157.36, 316.25}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        // Rows sit at the even positions 0, 2, 4 and 6, with the separator above row i at 2 * i -
        // 1.
        const LayoutNode& row = listStack.children[2 * i];
        // The key given to ForEach must end up on the row's node, not on the separator of the same
        // group.
        EXPECT_EQ(row.id, lines[i].id);
        EXPECT_TRUE(spans(row, rows[i].top, rows[i].bottom));
        EXPECT_TRUE(spans(row, 139, 353, false));
        const LayoutNode* amount = findText(row, lines[i].amount);
        ASSERT_NE(amount, nullptr);
        // Amounts share the right edge at 353, so a wider text starts further left: "+2 950 €" at
        // 296.38 against "−89 €" at 316.24.
        EXPECT_TRUE(spans(*amount, rows[i].amountX, 353, false));
        // 4 is the row's top padding and 6.36 comes from centring: the padded interior is 35.84 -
        // 8 = 27.84 high and the amount 15.13, which leaves about 6.36 above it.
        EXPECT_NEAR(amount->frame.y, rows[i].top + 4 + 6.36, tolerance);
        if (i > 0) {
            const LayoutNode& separator = listStack.children[2 * i - 1];
            EXPECT_TRUE(framesNear(separator.frame, {139, rows[i].top - 1, 214, 1}, tolerance));
        }
    }
    // The list has no spacing, so the spacer begins right at the last row's bottom and takes the
    // 1.64 points left.
    EXPECT_TRUE(spans(listStack.children[7], 157.36, 159));
}

} // namespace
} // namespace tirelo::testing
