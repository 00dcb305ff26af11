// A line's glyphs taken from the paragraph's one shaping are those of shaping the line alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/ustring.h>

#include "line_breaking.h"
#include "shaped_paragraph.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

// ICU writes at most one UTF-16 unit per UTF-8 byte, so text.size() units always hold the result
// and the extra one leaves room for the terminator: "é" is two bytes and one unit, an emoji of
// four bytes is two units.
std::u16string utf16(std::string_view text) {
    std::u16string converted(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(converted.data(), static_cast<int32_t>(converted.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    // The length ICU reports counts UTF-16 units without the terminator. Cutting to it matters
    // because a leftover zero unit would be shaped as part of the paragraph.
    converted.resize(static_cast<std::size_t>(length));
    return converted;
}

// The ASSERT on the sizes keeps the loop from indexing past the shorter list. It returns from this
// helper only, so the caller goes on with its next span.
void expectSameGlyphs(const GlyphRun& taken, const GlyphRun& shaped) {
    ASSERT_EQ(taken.glyphs.size(), shaped.glyphs.size());
    for (std::size_t i = 0; i < taken.glyphs.size(); ++i) {
        const Glyph& a = taken.glyphs[i];
        const Glyph& b = shaped.glyphs[i];
        EXPECT_EQ(a.id, b.id) << "glyph " << i;
        EXPECT_EQ(a.advance, b.advance) << "glyph " << i;
        EXPECT_EQ(a.xOffset, b.xOffset) << "glyph " << i;
        EXPECT_EQ(a.yOffset, b.yOffset) << "glyph " << i;
        EXPECT_EQ(a.cluster, b.cluster) << "glyph " << i;
    }
    EXPECT_EQ(taken.width, shaped.width);
    // Glyph ids have a meaning only within one face, so equal ids prove nothing unless the faces
    // are the same too.
    EXPECT_EQ(taken.face, shaped.face);
    EXPECT_EQ(taken.level, shaped.level);
}

// Every span between two grapheme starts of each item (where lines start and end), against the
// span shaped alone: kerning pairs and ligatures across the span's edges, joining scripts on
// both sides of them, right-to-left runs, clusters of several characters, equal-width digits.
TEST(ShapedParagraph, ASpanHasTheGlyphsOfShapingItAlone) {
    struct Case {
        std::string text;
        double size;
        Font::Weight weight;
        bool equalDigits;
    };
    const Case cases[] = {
        {"AVAWAY To Tokyo, Wally; \"office\" affluent fjord.", 12, Font::Weight::regular, false},
        {"Yield VA Ty Te LT P. ff fi fl ffi", 26, Font::Weight::bold, false},
        {"مرحبا بالعالم، كيف حالك؟ ـ لا", 12.5, Font::Weight::medium, false},
        {"שלום עולם, מה שלומך? 12 345", 14, Font::Weight::semibold, false},
        {"नमस्ते दुनिया क्षत्रिय", 12, Font::Weight::regular, false},
        {"สวัสดีชาวโลก ภาษาไทย", 12, Font::Weight::regular, false},
        {"👨‍👩‍👧‍👦 family 🇫🇷 flag ❤️ é̠", 17, Font::Weight::regular,
         false},
        {"残り 漢字かな交じり文 한국어 문장", 12, Font::Weight::bold, false},
        {"−1 240,50 € sur 14 jours", 30, Font::Weight::bold, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.size));
        const Result<const FontFace*> primary = primaryFace(c.size, c.weight);
        ASSERT_TRUE(primary) << primary.reason();
        const int scale = fontScale(c.size);
        // Digit boxes are built only for the equal-digits case. The reference shaping below gets
        // these same boxes, so both sides set digits to the same widths.
        const ShapingStyle style{{c.size, c.weight, c.equalDigits, *primary},
                                 scale,
                                 *primary,
                                 c.equalDigits ? digitBoxes(**primary, scale) : DigitBoxes{}};
        const ShapedParagraph paragraph(utf16(c.text), style);
        // Indexed by UTF-16 position up to and including an item's end, so it needs an entry for
        // the position just past the last character.
        const std::vector<bool> graphemes = graphemeStarts(paragraph.text());
        for (std::size_t i = 0; i < paragraph.items().size(); ++i) {
            const TextItem& item = paragraph.items()[i];
            // An item with n grapheme starts gives n(n+1)/2 spans, each shaped anew, which is why
            // the sample texts are short.
            for (std::size_t start = item.start; start < item.end; ++start) {
                for (std::size_t end = start + 1; end <= item.end; ++end) {
                    // An edge inside a grapheme is no place for a line to start or end. The family
                    // emoji takes 11 units (four surrogate pairs and three joiners), so positions
                    // 1 to 10 within it are passed over.
                    if (!graphemes[start] || !graphemes[end]) {
                        continue;
                    }
                    SCOPED_TRACE("span " + std::to_string(start) + "-" + std::to_string(end));
                    expectSameGlyphs(paragraph.run(i, start, end),
                                     shape(paragraph.text(), item, start, end, scale, c.equalDigits,
                                           &style.boxes));
                }
            }
        }
    }
}

// A long item is shaped in pieces: together they are the glyphs of shaping it whole, and a span
// across the end of a piece still has the glyphs of shaping it alone.
TEST(ShapedParagraph, ALongItemShapedInPiecesHasTheGlyphsOfShapingItWhole) {
    struct Case {
        std::string text;
        int repeats;
    };
    // Repetition makes the items long: the first text is 49 units, so 40 copies give 1960. The
    // trailing space keeps the copies apart as words.
    const Case cases[] = {
        {"AVAWAY To Tokyo, Wally; \"office\" affluent fjord. ", 40},
        {"مرحبا بالعالم، كيف حالك؟ ـ لا ", 60},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.repeats; ++i) {
            text += c.text;
        }
        SCOPED_TRACE(c.text);
        const Result<const FontFace*> primary = primaryFace(12, Font::Weight::regular);
        ASSERT_TRUE(primary) << primary.reason();
        const int scale = fontScale(12);
        const ShapingStyle style{{12, Font::Weight::regular, false, *primary}, scale, *primary, {}};
        const ShapedParagraph paragraph(utf16(text), style);
        const std::vector<bool> graphemes = graphemeStarts(paragraph.text());
        bool pieces = false;
        for (std::size_t i = 0; i < paragraph.items().size(); ++i) {
            const TextItem& item = paragraph.items()[i];
            // A first piece that ends before its item does shows that the item was split. One such
            // item in the paragraph is enough.
            pieces = pieces || paragraph.pieceEnd(i, item.start) < item.end;
            // Windows of 40 units every 13 overlap, so a piece's end away from the item's edges
            // falls inside several: one at 500 would lie within 468-508, 481-521 and 494-534.
            // Items shorter than 40 units get no window, only the whole comparison below.
            for (std::size_t start = item.start; start + 40 <= item.end; start += 13) {
                if (!graphemes[start] || !graphemes[start + 40]) {
                    continue;
                }
                SCOPED_TRACE("span " + std::to_string(start));
                expectSameGlyphs(
                    paragraph.run(i, start, start + 40),
                    shape(paragraph.text(), item, start, start + 40, scale, false, nullptr));
            }
            expectSameGlyphs(
                paragraph.run(i, item.start, item.end),
                shape(paragraph.text(), item, item.start, item.end, scale, false, nullptr));
        }
        // Without a split item the comparisons above would pass without ever crossing the end of a
        // piece.
        EXPECT_TRUE(pieces) << "no item was long enough to be shaped in pieces";
    }
}

} // namespace
} // namespace tirelo
