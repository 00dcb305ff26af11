// Every character drawn right: punctuation common to several scripts in the face of the run it
// sits in, marks with a face that has them, controls and tabs, noncharacters, line breaks other
// than "\n", right-to-left paragraphs aligned to their start edge, Korean broken between words.

#include <gtest/gtest.h>

#include <string>

#include "pango_oracle/pango_text.h"
#include "shaped_lines.h"
#include "toolkit/render.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using Weight = Font::Weight;

constexpr int unitsPerPoint = 1024;
constexpr int tabStop = 28 * unitsPerPoint;

TextBox measure(const std::string& text, std::optional<double> width = {},
                std::optional<int> lines = {}) {
    return textMeasurer().measure({text, 12.5, Weight::medium, false}, width, lines);
}

int widthOf(const std::string& text) {
    int width = 0;
    for (const ShapedLineInfo& line : describeShapedText(*measure(text).shaped)) {
        for (const ShapedRunInfo& run : line.runs) {
            for (const ShapedGlyph& glyph : run.glyphs) {
                width += glyph.advance;
            }
        }
    }
    return width;
}

// The first difference between Pango's glyphs and advances and the engine's, or "".
std::string differenceFromPango(const std::string& text) {
    const StyledText styled{text, 12.5, Weight::medium, false};
    const std::vector<OracleLine> pango = pangoLines(styled, std::nullopt, std::nullopt);
    const std::vector<ShapedLineInfo> ours =
        describeShapedText(*textMeasurer().measure(styled, std::nullopt, std::nullopt).shaped);
    if (pango.size() != ours.size()) {
        return "line counts differ";
    }
    for (std::size_t l = 0; l < ours.size(); ++l) {
        std::string theirs;
        std::string mine;
        for (const OracleRun& run : pango[l].runs) {
            for (const OracleGlyph& glyph : run.glyphs) {
                theirs += std::to_string(glyph.id) + "/" + std::to_string(glyph.width) + " ";
            }
        }
        for (const ShapedRunInfo& run : ours[l].runs) {
            for (const ShapedGlyph& glyph : run.glyphs) {
                mine += std::to_string(glyph.id) + "/" + std::to_string(glyph.advance) + " ";
            }
        }
        if (theirs != mine) {
            return "pango " + theirs + "ours " + mine;
        }
    }
    return "";
}

// What a character takes in its text.
enum class Room {
    pango,     // the glyphs and advances Pango gives
    nothing,   // no width: the text is as wide as its neighbours, each measured alone
    tabStop,   // up to the next tab stop, 28 points apart from the text's start
    lineBreak, // a new line, as "\n" makes: a one-line text is cut there with "…"
    markBelow, // none: a mark drawn under its letter, in a face that has both
};

TEST(TextCharacters, EachCharacterIsDrawnWithoutABoxAndTakesItsRoom) {
    struct Row {
        const char* name;
        std::string before; // the neighbouring text
        std::string character;
        std::string after;
        Room room;
        const char* face = nullptr; // the file that draws it, when it has a face to draw with
        // Why the engine draws it otherwise than Pango, where it does.
        const char* unlikePango = nullptr;
    };
    const char* const pangoBox = "Pango draws it as a box holding its code; it draws nothing";
    const Row rows[] = {
        {"Arabic comma", "مقهى", "،", " الريف", Room::pango, "NotoSansArabicUI"},
        {"Arabic semicolon", "مقهى", "؛", " الريف", Room::pango, "NotoSansArabicUI"},
        {"Arabic question mark", "مقهى", "؟", "", Room::pango, "NotoSansArabicUI"},
        {"Arabic question mark first", "", "؟", "مقهى", Room::pango, "NotoSansArabicUI"},
        {"tatweel", "مق", "ـ", "هى", Room::pango, "NotoSansArabicUI"},
        {"Arabic comma after Latin", "Loyer", "،", " مقهى", Room::pango, "NotoSansArabicUI"},
        {"ideographic comma", "咖啡", "、", "店", Room::pango, "NotoSansCJK"},
        {"macron below after é", "é", "\u0320", "t", Room::markBelow, "NotoSans-",
         "the oracle's fonts have no face with U+0320 (Pango with every installed font draws "
         "it from Noto Sans, as the engine does)"},
        {"tab between words", "320 €", "\t", "restants", Room::tabStop, "Inter",
         "Pango's tab stops are eight spaces apart; the platform's are 28 points apart"},
        {"tab at a stop", "", "\t", "a", Room::tabStop, "Inter", "the same tab stops"},
        {"U+0001", "a", "\u0001", "b", Room::nothing, nullptr, pangoBox},
        {"U+001F", "a", "\u001F", "b", Room::nothing, nullptr, pangoBox},
        {"U+007F", "a", "\u007F", "b", Room::nothing, nullptr, pangoBox},
        {"U+0080", "a", "\u0080", "b", Room::nothing, nullptr, pangoBox},
        {"U+009F", "a", "\u009F", "b", Room::nothing, nullptr, pangoBox},
        {"control in Arabic", "مق", "\u0001", "هى", Room::nothing, nullptr, pangoBox},
        {"U+FDD0", "a", "\uFDD0", "b", Room::nothing, nullptr, pangoBox},
        {"U+FFFE", "a", "\uFFFE", "b", Room::nothing, nullptr, pangoBox},
        {"U+1FFFE", "a", "\U0001FFFE", "b", Room::nothing, nullptr, pangoBox},
        {"U+10FFFF", "a", "\U0010FFFF", "b", Room::nothing, nullptr, pangoBox},
        {"VT", "Loyer", "\v", "payé", Room::lineBreak, nullptr,
         "Pango ends paragraphs at \\n, \\r and U+2029 alone"},
        {"NEL", "Loyer", "\u0085", "payé", Room::lineBreak, nullptr, "the same"},
        {"line separator", "Loyer", "\u2028", "payé", Room::lineBreak, nullptr, "the same"},
        {"paragraph separator", "Loyer", "\u2029", "payé", Room::lineBreak},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = row.before + row.character + row.after;
        const TextBox box = measure(text);
        const std::vector<ShapedLineInfo> lines = describeShapedText(*box.shaped);
        bool faceFound = row.face == nullptr;
        for (const ShapedLineInfo& line : lines) {
            for (const ShapedRunInfo& run : line.runs) {
                faceFound = faceFound || run.faceFile.filename().string().starts_with(row.face);
                for (const ShapedGlyph& glyph : run.glyphs) {
                    EXPECT_NE(glyph.id, 0U) << "a box in " << run.faceFile << " for " << run.text;
                }
            }
        }
        EXPECT_TRUE(faceFound) << "drawn without " << row.face;

        switch (row.room) {
        case Room::pango:
            break;
        case Room::nothing:
            // Nor does it join the letters on each side, as no control does.
            EXPECT_EQ(widthOf(text), widthOf(row.before) + widthOf(row.after));
            EXPECT_EQ(box.shown, text);
            break;
        case Room::tabStop: {
            const int before = widthOf(row.before);
            EXPECT_EQ(widthOf(text), (before / tabStop + 1) * tabStop + widthOf(row.after));
            break;
        }
        case Room::lineBreak: {
            EXPECT_EQ(box.lineCount, 2);
            EXPECT_EQ(box.shown, text);
            const TextBox oneLine = measure(text, std::nullopt, 1);
            EXPECT_EQ(oneLine.lineCount, 1);
            EXPECT_TRUE(oneLine.truncated);
            EXPECT_EQ(oneLine.shown, row.before + "…");
            break;
        }
        case Room::markBelow: {
            const ShapedRunInfo& run = lines.at(0).runs.at(0);
            EXPECT_EQ(run.text, row.before + row.character);
            ASSERT_EQ(run.glyphs.size(), 2U);
            EXPECT_EQ(run.glyphs[1].advance, 0);
            break;
        }
        }
        if (row.unlikePango == nullptr) {
            EXPECT_EQ(differenceFromPango(text), "") << text;
        } else {
            EXPECT_NE(differenceFromPango(text), "") << "now like Pango: " << row.unlikePango;
        }
    }
}

LayoutNode textNode(const std::string& text, const TextBox& box, bool digits) {
    LayoutNode node;
    node.kind = LayoutKind::text;
    node.frame = {0, 0, box.size.width, box.size.height};
    node.text = TextDrawing{.string = text,
                            .shown = box.shown,
                            .fontSize = 12.5,
                            .weight = Weight::medium,
                            .monospacedDigit = digits,
                            .color = Color::white(),
                            .baseline = box.baseline,
                            .shaped = box.shaped};
    return node;
}

// What a reader of an SVG file gets from its text layer: the characters of its text elements.
std::string svgText(const std::string& svg) {
    const std::size_t layer = svg.find("fill-opacity=\"0\"");
    std::string text;
    bool inTag = false;
    for (std::size_t at = svg.find('>', layer) + 1; at < svg.size(); ++at) {
        if (svg[at] == '<') {
            inTag = true;
            if (svg.compare(at, 4, "</g>") == 0) {
                break;
            }
        } else if (svg[at] == '>') {
            inTag = false;
        } else if (!inTag && svg[at] != '\n') {
            text += svg[at];
        }
    }
    return text;
}

// A noncharacter or a control is taken by cairo for broken text unless it is left out of what it
// is given: the drawing would fail, and every widget drawn after it.
TEST(TextCharacters, CharactersThatDrawNothingNeverFailADrawing) {
    const std::string text = "a\uFDD0b\uFFFE\U0001FFFE\U0010FFFF\u0001\u0080c\td";
    const LayoutNode node = textNode(text, measure(text, 100, 1), false);
    for (OutputFormat format : {OutputFormat::png, OutputFormat::svg, OutputFormat::pdf}) {
        SCOPED_TRACE(static_cast<int>(format));
        const Result<std::string> drawn = render(node, {.size = {100, 20}, .format = format});
        ASSERT_TRUE(drawn.has_value()) << drawn.reason();
        EXPECT_GT(drawn->size(), 100U);
    }
}

TEST(TextCharacters, TheSvgTextLayerReadsACutLineWithItsEllipsisAtTheCut) {
    struct Case {
        const char* name;
        std::string text;
        bool digits; // each digit a run of its own
        const char* shown;
    };
    const Case cases[] = {
        {"digits", "−12 345 678,90 €", true, "−12 345 67…"},
        {"Hebrew", "עד 28 בנובמבר, יום התשלום", false, "עד 28 בנובמב…"},
        {"Thai", "ร้านกาแฟ 12 บาท ต่อวัน", false, "ร้านกาแฟ 12 บา…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextBox box = textMeasurer().measure({c.text, 12.5, Weight::medium, c.digits}, 90, 1);
        ASSERT_TRUE(box.truncated);
        EXPECT_EQ(box.shown, c.shown);
        const Result<std::string> svg = render(textNode(c.text, box, c.digits),
                                               {.size = {100, 20}, .format = OutputFormat::svg});
        ASSERT_TRUE(svg.has_value()) << svg.reason();
        EXPECT_EQ(svgText(*svg), box.shown);
    }
}

TEST(TextCharacters, RightToLeftParagraphsEndAtTheRightEdge) {
    const std::string hebrew = "עד 28 בנובמבר, יום התשלום הבא של המשכורת החודשית";
    const std::string arabic = "خلال الأيام الأربعة عشر القادمة، هل أنت مستعد؟";
    for (const std::string& text : {hebrew, arabic}) {
        SCOPED_TRACE(text);
        const TextBox box = measure(text, 110);
        ASSERT_EQ(box.lineCount, 3);
        const auto right = static_cast<int>(box.size.width * unitsPerPoint + 0.5);
        int indented = 0;
        for (const ShapedLineInfo& line : describeShapedText(*box.shaped)) {
            int width = 0;
            for (const ShapedRunInfo& run : line.runs) {
                for (const ShapedGlyph& glyph : run.glyphs) {
                    width += glyph.advance;
                }
            }
            EXPECT_NEAR(line.x + width, right, 1);
            indented += line.x > 0;
        }
        EXPECT_EQ(indented, 2); // all but the widest line
    }
    // Each paragraph by its own direction: a left-to-right one keeps its lines at the left.
    const TextBox mixed = measure("Loyer\n" + hebrew, 110);
    const std::vector<ShapedLineInfo> lines = describeShapedText(*mixed.shaped);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].x, 0);
    EXPECT_GT(lines[1].x + lines[2].x + lines[3].x, 0);
}

TEST(TextCharacters, KoreanBreaksBetweenWords) {
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Pango, as UAX #14, breaks "이 / 번 달" and "입 / 금"; the platform keeps words whole.
        {"이번 달 입금 예정", 40, {"이번 달 ", "입금 ", "예정"}},
        // Figures and letters belong to the word too.
        {"입금 12월에", 45, {"입금 ", "12월에"}},
        // A word alone wider than the line breaks inside itself.
        {"가나다라마바사아자차", 40, {"가나다", "라마바", "사아자", "차"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextBox box = measure(c.text, c.width);
        EXPECT_EQ(box.shown, c.text);
        std::vector<std::string> lines;
        for (const ShapedLineInfo& line : describeShapedText(*box.shaped)) {
            std::string shown;
            for (const ShapedRunInfo& run : line.runs) {
                shown += run.text;
            }
            lines.push_back(shown);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace
} // namespace tirelo
