// The text engine against Pango 1.50, the engine the program drew with before: the same glyphs,
// advances, offsets and line metrics, except where a rule deliberately differs (each such case
// names the rule).

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "pango_oracle/pango_text.h"
#include "shaped_lines.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using Weight = Font::Weight;

// Pango's mark for a glyph it leaves empty: a digit's box draws its glyph itself.
constexpr unsigned pangoEmptyGlyph = 0x0FFFFFFF;

// Rows fill these fields by position, so a row that sets ownLineBox has to spell out digits, width
// and lines before it, as the Arabic one does with two std::nullopt. A new field goes at the end;
// anywhere else it would shift the values of the rows below.
struct Case {
    const char* name;
    const char* text;
    double size = 12.5;
    Weight weight = Weight::medium;
    bool digits = false;
    std::optional<double> width = std::nullopt;
    std::optional<int> lines = std::nullopt;
    // A line's box is its text's own face's, where Pango took the union of the faces drawing it.
    bool ownLineBox = false;
};

// The first difference between the two layouts, or "" when they agree.
std::string difference(const Case& c) {
    const StyledText styled{c.text, c.size, c.weight, c.digits};
    // Both engines get the same styled text, width and line limit, so a difference comes from the
    // layout and not from the input.
    const std::vector<OracleLine> pango = pangoLines(styled, c.width, c.lines);
    const TextBox box = textMeasurer().measure(styled, c.width, c.lines);
    const std::vector<ShapedLineInfo> ours = describeShapedText(*box.shaped);
    std::ostringstream out;
    // The loop below indexes both vectors with one counter, so unequal line counts have to return
    // here.
    if (pango.size() != ours.size()) {
        out << "lines: pango " << pango.size() << ", ours " << ours.size();
        return out.str();
    }
    // Points become Pango's integer units of 1/1024 point, rounded to the nearest because the cast
    // alone drops the fraction: 15.1275 points are 15490.56 units and give 15491.
    const int lineHeight = static_cast<int>(textMeasurer().lineHeight(styled) * 1024 + 0.5);
    for (std::size_t l = 0; l < pango.size(); ++l) {
        // The runs of a line are joined before comparing. The two engines may split a line into
        // runs at different places; only the sequence of glyphs has to agree.
        std::vector<OracleGlyph> theirs;
        for (const OracleRun& run : pango[l].runs) {
            theirs.insert(theirs.end(), run.glyphs.begin(), run.glyphs.end());
        }
        std::vector<ShapedGlyph> mine;
        int width = 0;
        for (const ShapedRunInfo& run : ours[l].runs) {
            mine.insert(mine.end(), run.glyphs.begin(), run.glyphs.end());
        }
        for (const ShapedGlyph& glyph : mine) {
            width += glyph.advance;
        }
        // Checked before the glyph loop, which reads theirs at every index of mine.
        if (theirs.size() != mine.size()) {
            out << "line " << l << ": pango " << theirs.size() << " glyphs, ours " << mine.size();
            return out.str();
        }
        for (std::size_t g = 0; g < mine.size(); ++g) {
            const OracleGlyph& p = theirs[g];
            const ShapedGlyph& o = mine[g];
            // For such a glyph the id and the offsets are not compared, as Pango's entry names no
            // real glyph. Its width still has to equal our advance, which keeps digit spacing
            // under test.
            const bool box = p.id == pangoEmptyGlyph;
            if ((!box && (p.id != o.id || p.xOffset != o.xOffset || p.yOffset != o.yOffset)) ||
                p.width != o.advance) {
                out << "line " << l << " glyph " << g << ": pango " << p.id << " " << p.width << " "
                    << p.xOffset << " " << p.yOffset << ", ours " << o.id << " " << o.advance << " "
                    << o.xOffset << " " << o.yOffset;
                return out.str();
            }
        }
        // Normally both the baseline and the height must equal Pango's. With ownLineBox, Pango's
        // line must be strictly taller than ours, so a row that sets the flag without need fails.
        // Our baselines must then step by exactly one line height: the third line sits at the
        // first baseline plus 2 × lineHeight.
        const bool sameBox =
            c.ownLineBox
                ? pango[l].height > lineHeight &&
                      ours[l].baseline == ours[0].baseline + lineHeight * static_cast<int>(l)
                : pango[l].baseline == ours[l].baseline && pango[l].height == lineHeight;
        // Pango's own line width is held against the sum of our advances, all in integers, so a
        // single unit of drift in a line is reported even when its glyphs matched.
        if (!sameBox || pango[l].width != width) {
            out << "line " << l << ": pango baseline " << pango[l].baseline << " height "
                << pango[l].height << " width " << pango[l].width << ", ours " << ours[l].baseline
                << " " << lineHeight << " " << width;
            return out.str();
        }
    }
    return "";
}

// Each row is laid out by both engines through difference(), and an empty string means they agree.
// A new row whose text needs a fallback face taller than Inter's line also needs ownLineBox, or
// its height check fails.
TEST(TextDifferential, SameGlyphsAndMetricsAsPango) {
    // The shrunk amount's factor is 199/256, which a double holds exactly, so both engines are
    // asked for the same 23.3203125 points.
    const Case cases[] = {
        // The sample's texts, at their sizes and weights.
        {"title", "Reste à vivre", 12, Weight::medium},
        {"amount", "1 240 €", 30, Weight::bold, true},
        {"negative amount", "−890 €", 30, Weight::bold, true},
        {"per day", "≈ 41 €/jour", 12, Weight::semibold},
        {"headline", "320 € restants", 21, Weight::bold, true},
        {"detail", "1 enveloppe à surveiller", 11.5, Weight::regular},
        {"total", "1 432 €", 26, Weight::bold, true},
        {"merchant", "Loyer appartement", 12.5, Weight::medium},
        {"due", "dans 3 jours", 10.5, Weight::regular},
        {"income", "+2 150 €", 12.5, Weight::semibold, true},
        {"shrunk amount", "123 456 789 €", 30 * 0.77734375, Weight::bold, true},
        // Long texts: wrapped, cut, shrunk.
        {"wrapped", "Le budget courses dépasse de beaucoup ce qui était prévu", 12.5,
         Weight::medium, false, 120.0},
        {"two lines", "Le budget courses dépasse de beaucoup ce qui était prévu ce mois", 21,
         Weight::bold, true, 148.0, 2},
        {"cut", "Abonnement salle de sport et piscine municipale", 12.5, Weight::medium, false,
         100.0, 1},
        {"cut digits", "Loyer 1 240 € 1 240 € 1 240 €", 12.5, Weight::semibold, true, 80.0, 1},
        {"paragraphs", "Loyer\nÉlectricité\nInternet", 12.5, Weight::medium, false, 148.0},
        // Scripts whose faces are the same as Pango's.
        {"Arabic", "مقهى الريف", 12.5, Weight::medium, false, std::nullopt, std::nullopt, true},
        {"Chinese", "咖啡店和面包店", 12.5, Weight::medium, false, std::nullopt, std::nullopt,
         true},
        {"Japanese", "コーヒーショップ", 12.5, Weight::bold, false, std::nullopt, std::nullopt,
         true},
        {"Korean", "커피숍", 12.5, Weight::semibold, false, std::nullopt, std::nullopt, true},
        {"Thai", "ร้านกาแฟ", 12.5, Weight::regular, false, std::nullopt, std::nullopt, true},
        {"Devanagari", "कॉफ़ी की दुकान", 12.5, Weight::medium, false, std::nullopt, std::nullopt,
         true},
        {"Greek and Cyrillic", "Καφενείο Кофейня", 12.5, Weight::medium},
        {"Vietnamese", "Cà phê sữa đá", 12.5, Weight::medium},
        {"mixed", "Café 咖啡 Loyer", 12.5, Weight::medium, false, std::nullopt, std::nullopt, true},
        // Emoji that Pango already drew in colour.
        {"emoji", "☕ Café 🎁", 12.5, Weight::medium, false, std::nullopt, std::nullopt, true},
        {"emoji sequence", "👩‍👩‍👧 Famille", 12.5, Weight::medium, false, std::nullopt,
         std::nullopt, true},
        {"flag", "🇫🇷 France", 12.5, Weight::medium, false, std::nullopt, std::nullopt, true},
        {"skin tone", "👍🏽 Bravo", 12.5, Weight::medium, false, std::nullopt, std::nullopt,
         true},
        // Digits.
        {"digits", "0123456789", 12, Weight::regular, true},
        {"display digits", "1111 8888", 30, Weight::bold, true},
        {"proportional digits", "1111 8888", 30, Weight::bold, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned text names the first differing line or glyph and becomes the failure
        // message. EXPECT rather than ASSERT lets the remaining rows run after one fails.
        EXPECT_EQ(difference(c), "") << c.text;
    }
}

} // namespace
} // namespace tirelo
