// Text through the engine: lines from the height, line limits, shrinking to the minimum scale,
// the inherited style, and measuring each text once per proposal.

#include <algorithm>
#include <string>

#include "toolkit/layout_test_support.h"

namespace tirelo::testing {
namespace {

// Lays out small views against measurers with known letter widths and compares the resulting
// frames, font sizes and shown strings with values worked out by hand. The tests go through layOut
// and its shared fake measurer, except two: the one on the two letter cuts brings its own
// measurer, and the one on repeated measuring keeps a private one whose recorded calls are its
// alone. The helper here tells a cut text by its last bytes, and checks the length first because
// the subtraction would wrap for a text shorter than the ellipsis.
bool endsWithEllipsis(const std::string& text) {
    const std::string ellipsis = "…";
    return text.size() >= ellipsis.size() &&
           text.compare(text.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
}

// The tolerance covers width, height and font size alike. Rows answered by the scale search widen
// it, because the search stops slightly below the exact solution. A row with `cut` false also
// requires the whole string to be shown.
struct TextCase {
    const char* name;
    View text;
    Proposal proposal;
    Size size;
    double fontSize;
    bool cut;
    double tolerance = 1e-9;
};

TEST(LayoutText, LinesLimitsAndShrinking) {
    // At 10 points the fake measurer gives 6 points a character and 12 a line.
    const View words = Text("aaaa bbbb cccc").font(Font::system(10));
    const View ten = Text("abcdefghij").font(Font::system(10));
    // A width of 30 holds five characters, so the three words wrap to three lines of 24 by 12,
    // while a cut line fills all 30 with its ellipsis. Ten characters in 48 points leave 4.8 each,
    // which is 8 points at 0.6 em; the search settles near 7.97. At the smallest scale of 0.5 a
    // character takes 3 points, so a width of 20 holds six of them, 18 wide. The headline fits
    // "aaaa bbbb" on a line: 9 × 0.6 × 8.875 = 47.925.
    const TextCase cases[] = {
        {"wraps at the width, height from the lines",
         words,
         {30, std::nullopt},
         {24, 36},
         10,
         false},
        {"reported width is the widest line, not the proposal",
         words,
         {100, std::nullopt},
         {84, 12},
         10,
         false},
        {"ideal proposal: one line per paragraph", words, {}, {84, 12}, 10, false},
        {"height shows two lines, the second cut", words, {30, 25}, {30, 24}, 10, true},
        {"a height a hair short of two lines still shows two",
         words,
         {30, 23.9},
         {30, 24},
         10,
         true},
        {"a height clearly short of two lines shows one", words, {30, 23.8}, {30, 12}, 10, true},
        {"at least one line, however short the height", words, {30, 1}, {30, 12}, 10, true},
        {"line limit", words.lineLimit(2), {30, std::nullopt}, {30, 24}, 10, true},
        {"a line limit below one still shows a line",
         words.lineLimit(0),
         {30, std::nullopt},
         {30, 12},
         10,
         true},
        {"line limit 1 cuts the single line at the width",
         ten.lineLimit(1),
         {30, std::nullopt},
         {30, 12},
         10,
         true},
        {"shrinks to the largest scale that fits (8 points here)",
         ten.lineLimit(1).minimumScaleFactor(0.5),
         {48, std::nullopt},
         {47.81, 9.56},
         7.97,
         false,
         0.01},
        {"no scale fits: the smallest, then cut",
         ten.lineLimit(1).minimumScaleFactor(0.5),
         {20, std::nullopt},
         {18, 6},
         5,
         true},
        {"an ideal proposal reports the unscaled size",
         ten.lineLimit(1).minimumScaleFactor(0.5),
         {},
         {60, 12},
         10,
         false},
        {"a zero height measures the smallest scale, the lo of a stack",
         ten.lineLimit(1).minimumScaleFactor(0.5),
         {100, 0},
         {30, 6},
         5,
         false},
        {"headline: two lines kept by shrinking, full height whatever the proposal",
         words.lineLimit(2).minimumScaleFactor(0.7).fixedSize(false, true),
         {48, 5},
         {47.925, 21.3},
         8.875,
         false,
         0.01},
        {"fixed vertically without line limit: every line",
         words.fixedSize(false, true),
         {30, 5},
         {24, 36},
         10,
         false},
    };
    for (const TextCase& row : cases) {
        SCOPED_TRACE(row.name);
        LayoutNode root = layOut(row.text, row.proposal);
        const LayoutNode* text = &root;
        // Modifiers may leave the text below other nodes, so follow first children down to the
        // first node that carries a drawing. A tree without one ends at a leaf and fails the
        // assertion.
        while (!text->text && !text->children.empty())
            text = &text->children[0];
        ASSERT_TRUE(text->text.has_value());
        EXPECT_NEAR(text->frame.width, row.size.width, row.tolerance);
        EXPECT_NEAR(text->frame.height, row.size.height, row.tolerance);
        EXPECT_NEAR(text->text->fontSize, row.fontSize, row.tolerance);
        EXPECT_EQ(endsWithEllipsis(text->text->shown), row.cut) << text->text->shown;
        // Only an uncut text must stay within the offered width. Without a width the bound is
        // infinity, so an ideal proposal passes this check whatever it measures.
        if (!row.cut) {
            EXPECT_EQ(text->text->shown, text->text->string);
            EXPECT_LE(text->frame.width, row.proposal.width.value_or(infinity));
        }
    }
}

// The bounds are uneven on purpose: going over 8 points would overflow the width, so only rounding
// is allowed there, while stopping up to 0.05 points short is accepted as search precision.
TEST(LayoutText, ShrinkingFindsTheLargestScaleWithinTheSearchPrecision) {
    // 10 characters at 10 points fit 48 points at a scale of 0.8 at most.
    LayoutNode root =
        layOut(Text("abcdefghij").font(Font::system(10)).lineLimit(1).minimumScaleFactor(0.5),
               {48, std::nullopt});
    EXPECT_LE(root.text->fontSize, 8.0 + 1e-9);
    EXPECT_GE(root.text->fontSize, 8.0 - 0.05);
    EXPECT_LE(root.frame.width, 48);
}

// Letters as wide as the display cut makes them: 0.7 em below the display size, 0.55 em from it
// (a tighter cut), so that a size just above the switch is narrower than one just below.
class TwoCutMeasurer final : public TextMeasurer {
  public:
    // Puts everything on one line and ignores the line limit. A text too wide reports the offered
    // width and is marked truncated, but `shown` keeps the whole string; without a width nothing
    // is truncated. Letters are counted in bytes, so the text has to be ASCII.
    TextBox measure(const StyledText& styledText, std::optional<double> width,
                    std::optional<int>) const override {
        // With the switch at 20 points, ten letters are about 139 wide at 19.9 but only 110 at 20.
        const double em = styledText.fontSize < displayFaceSize ? 0.7 : 0.55;
        const double natural =
            static_cast<double>(styledText.string.size()) * em * styledText.fontSize;
        TextBox box;
        box.lineCount = 1;
        box.truncated = width && natural > *width;
        box.size = {box.truncated ? *width : natural, lineHeight(styledText)};
        box.shown = std::string(styledText.string);
        return box;
    }
    double lineHeight(const StyledText& styledText) const override {
        return 1.2 * styledText.fontSize;
    }
};

// Fitting is not monotonic in the size here. At a width of 120, sizes up to 17.14 fit, those from
// there to just under 20 do not, and 20 to 21.82 fit again. One bisection over the whole range
// could settle on 17.14, so both sides of the switch have to be considered.
TEST(LayoutText, ShrinkingFindsTheLargestSizeWhicheverCutItUses) {
    struct Case {
        const char* name;
        double size;
        double minimumScale;
        double width;
        double expected; // the largest size that fits
    };
    // Ten letters need 7 times the size below the switch and 5.5 times from it, hence the
    // divisors. At a width of 105 even 20 points would need 110, so the answer drops to 105 / 7 =
    // 15, which is also the smallest size allowed.
    const Case cases[] = {
        {"a display size fits", 30, 0.5, 120, 120 / 5.5},
        {"the display size is the largest that fits", 30, 0.5, 110, 20},
        {"only the text cut fits", 30, 0.5, 105, 105 / 7.0},
        {"sizes all below the switch", 18, 0.5, 100, 100 / 7.0},
        {"sizes all from the switch", 40, 0.6, 150, 150 / 5.5},
        {"none fits: the smallest, cut", 30, 0.5, 50, 15},
    };
    const TwoCutMeasurer measurer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutNode root = layout(Text("abcdefghij")
                                           .font(Font::system(c.size))
                                           .lineLimit(1)
                                           .minimumScaleFactor(c.minimumScale),
                                       {c.width, std::nullopt}, {}, measurer);
        EXPECT_LE(root.text->fontSize, c.expected + 1e-9);
        // The permitted shortfall is a share of the full size, not of the result: 0.15 points for
        // a 30-point text.
        EXPECT_GE(root.text->fontSize, c.expected - 0.005 * c.size);
    }
}

// Heights add up from the top: the title takes 14.4, a gap of 2 puts the amount at 16.4, its 36
// and another gap put the spacer at 54.4, and 93.6 of the 148 remain.
TEST(LayoutText, ShrinkingTextSortsAfterPlainTextsInAStack) {
    // The amount can shrink (lo = smallest scale), so it is more flexible than the one-line
    // title and chooses after it; both fit, the spacer takes the rest.
    View stack =
        VStack(HorizontalAlignment::leading, 2,
               {
                   Text("Title").font(Font::system(12)),
                   Text("1 240 €").font(Font::system(30)).lineLimit(1).minimumScaleFactor(0.55),
                   Spacer(0),
               });
    LayoutNode root = layOut(stack, {148, 148});
    EXPECT_TRUE(framesNear(root.children[0].frame, {0, 0, 36, 14.4}));
    EXPECT_TRUE(framesNear(root.children[1].frame, {0, 16.4, 126, 36}));
    EXPECT_TRUE(framesNear(root.children[2].frame, {0, 54.4, 0, 93.6}));
    // Compared exactly: a text that fits at full size must keep it, without the small loss a scale
    // search would bring.
    EXPECT_EQ(root.children[1].text->fontSize, 30);
}

// The second text overrides font and colour but not the digit style, so it shows that each
// property is inherited on its own and that an inner font does not reset the others.
TEST(LayoutText, StyleIsInheritedAndTheInnermostSettingWins) {
    View stack = VStack(HorizontalAlignment::leading, 0,
                        {
                            Text("a"),
                            Text("b")
                                .font(Font::system(12, Font::Weight::semibold))
                                .foregroundStyle(Color::white()),
                        })
                     .font(Font::system(10, Font::Weight::medium))
                     .foregroundStyle(Color::sRGB(1, 0, 0))
                     .monospacedDigit();
    LayoutNode root = layOut(stack, {100, 100});
    const TextDrawing& a = *root.children[0].text;
    const TextDrawing& b = *root.children[1].text;
    EXPECT_EQ(a.fontSize, 10);
    EXPECT_EQ(a.weight, Font::Weight::medium);
    EXPECT_EQ(a.color, Color::sRGB(1, 0, 0));
    EXPECT_TRUE(a.monospacedDigit);
    EXPECT_EQ(b.fontSize, 12);
    EXPECT_EQ(b.weight, Font::Weight::semibold);
    EXPECT_EQ(b.color, Color::white());
    EXPECT_TRUE(b.monospacedDigit);
    // The baseline follows the text's own 12 points, giving 11.52, and not the 10 points set on
    // the stack.
    EXPECT_EQ(b.baseline, 0.96 * 12);

    // Without any style: the 17-point regular system font in black.
    LayoutNode plain = layOut(Text("x"), {100, 100});
    EXPECT_EQ(plain.text->fontSize, 17);
    EXPECT_EQ(plain.text->weight, Font::Weight::regular);
    EXPECT_EQ(plain.text->color, Color::black());
    EXPECT_FALSE(plain.text->monospacedDigit);
}

TEST(LayoutText, EachTextIsMeasuredOncePerProposal) {
    // A local measurer, because fakeMeasurer() returns one object shared by the other tests.
    FakeTextMeasurer measurer;
    View stack =
        VStack(HorizontalAlignment::leading, 2,
               {
                   Text("Reste à vivre").font(Font::system(12)),
                   Text("1 240 €").font(Font::system(30)).lineLimit(1).minimumScaleFactor(0.55),
                   HStack(VerticalAlignment::center, 8,
                          {Text("Loyer").lineLimit(1), Spacer(6), Text("−890 €").lineLimit(1)}),
                   Spacer(0),
                   Text("88 € par jour")
                       .lineLimit(1)
                       .minimumScaleFactor(0.7)
                       .frame(FlexibleFrame{.maxWidth = 84, .alignment = Alignment::leading}),
               })
            .frame(FlexibleFrame{
                .maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
    layout(stack, {148, 148}, {11, 11}, measurer);

    std::vector<FakeTextMeasurer::Call> calls = measurer.calls();
    // Without any recorded call the loops below would pass without checking anything.
    ASSERT_FALSE(calls.empty());
    // Compares every pair of calls as a whole, so the same string may appear again as long as
    // something else in the call differs.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        for (std::size_t j = i + 1; j < calls.size(); ++j) {
            EXPECT_FALSE(calls[i] == calls[j]) << "measured twice: " << calls[i].string;
        }
    }
}

} // namespace
} // namespace tirelo::testing
