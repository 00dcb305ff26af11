// The engine's rules where it departs from what Pango drew: a line's box is its text's own
// face's, a paragraph's direction comes from its first strong character, emoji presentation
// follows the variation selectors, a long word breaks without a hyphen, and Han forms follow the
// user's locale.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unicode/uchar.h>

#include "shaped_lines.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using Weight = Font::Weight;

TextBox measure(std::string_view text, std::optional<double> width = {},
                std::optional<int> lines = {}) {
    return textMeasurer().measure({text, 12.5, Weight::medium, false}, width, lines);
}

std::vector<ShapedLineInfo> linesOf(const TextBox& box) {
    return describeShapedText(*box.shaped);
}

TEST(TextRules, EveryScriptKeepsTheTextsOwnLineBox) {
    const TextBox latin = measure("Loyer");
    const double lineHeight = textMeasurer().lineHeight({"", 12.5, Weight::medium});
    for (const char* text : {"咖啡店", "커피숍", "コーヒー", "مقهى الريف", "בית קפה", "ร้านกาแฟ",
                             "कॉफ़ी की दुकान", "🎁", "Սրճարան", "ቡና ቤት", "Loyer 咖啡 🎁"}) {
        SCOPED_TRACE(text);
        for (const std::optional<int> lines : {std::optional<int>{}, std::optional<int>{4}}) {
            const TextBox box = measure(std::string(text) + "\n" + text + "\n" + text, 300, lines);
            EXPECT_EQ(box.lineCount, 3);
            EXPECT_DOUBLE_EQ(box.size.height, 3 * lineHeight);
            EXPECT_DOUBLE_EQ(box.baseline, latin.baseline);
            const std::vector<ShapedLineInfo> shaped = linesOf(box);
            for (std::size_t l = 0; l < shaped.size(); ++l) {
                EXPECT_EQ(shaped[l].baseline,
                          shaped[0].baseline +
                              static_cast<int>(l) * static_cast<int>(lineHeight * 1024 + 0.5));
            }
        }
    }
}

TEST(TextRules, ParagraphDirectionComesFromItsFirstStrongCharacter) {
    struct Case {
        const char* text;
        bool rightToLeft;
        const char* leftmost;  // the text of the run drawn first, at the left
        const char* rightmost; // and of the run drawn last
    };
    const Case cases[] = {
        {"עד 28 בנובמבר.", true, ".", "עד "},
        {"28 בנובמבר", true, "בנובמבר", "28"},
        {"Loyer 28 €", false, "Loyer 28 €", "Loyer 28 €"},
        {"28 € Loyer", false, "28 € Loyer", "28 € Loyer"},
        {"مقهى 12 €", true, "€", "مقهى "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextBox box = measure(c.text);
        EXPECT_EQ(box.shown, c.text);
        const std::vector<ShapedLineInfo> lines = linesOf(box);
        ASSERT_EQ(lines.size(), 1U);
        const std::vector<ShapedRunInfo>& runs = lines[0].runs;
        ASSERT_FALSE(runs.empty());
        EXPECT_TRUE(runs.front().text.ends_with(c.leftmost)) << runs.front().text;
        EXPECT_TRUE(runs.back().text.starts_with(c.rightmost)) << runs.back().text;
        // The paragraph's own level: right to left when its first strong character is.
        EXPECT_EQ(runs.back().level % 2 == 1 || runs.front().level % 2 == 1, c.rightToLeft);
    }
}

TEST(TextRules, EmojiPresentationFollowsVariationSelectors) {
    struct Case {
        const char* name;
        const char* text;
        bool colour;
    };
    const Case cases[] = {
        {"heart with emoji selector", "❤️", true},
        {"heart alone (text by default)", "❤", false},
        {"heart with text selector", "❤︎", false},
        {"emoji by default", "🎁", true},
        {"the first emoji by default", "⌚", true},
        {"the character before it", "⌙", false},
        {"a hand and a skin tone", "☝🏻", true},
        {"keycap", "1️⃣", true},
        {"digit", "1", false},
        {"copyright with emoji selector", "©️", true},
        {"copyright", "©", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ShapedLineInfo> lines = linesOf(measure(c.text));
        ASSERT_EQ(lines.size(), 1U);
        ASSERT_FALSE(lines[0].runs.empty());
        EXPECT_EQ(lines[0].runs[0].colorFace, c.colour) << lines[0].runs[0].faceFile;
        for (const ShapedGlyph& glyph : lines[0].runs[0].glyphs) {
            EXPECT_NE(glyph.id, 0U) << "a missing glyph";
        }
    }
}

// The engine asks ICU about emoji presentation only from U+231A on, so that texts without
// emoji never load ICU's emoji data. This holds that bound against the data ICU has.
TEST(TextRules, NoCharacterBeforeU231AIsAnEmojiByDefaultOrTakesASkinTone) {
    for (UChar32 c = 0; c < 0x231A; ++c) {
        ASSERT_FALSE(u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) << std::hex << c;
        ASSERT_FALSE(u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER_BASE)) << std::hex << c;
    }
}

TEST(TextRules, WordsBrokenForLackOfRoomGetNoHyphen) {
    struct Case {
        const char* text;
        double width;
        std::optional<int> lines;
    };
    const Case cases[] = {
        {"Dépassementimportant", 60, {}},
        {"Dépassementimportant du budget", 60, 6},
        {"Supercalifragilisticexpialidocious", 30, {}},
        {"咖啡店和面包店", 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextBox box = measure(c.text, c.width, c.lines);
        EXPECT_GT(box.lineCount, 1);
        EXPECT_FALSE(box.truncated);
        EXPECT_EQ(box.shown, c.text); // nothing added between the pieces
        EXPECT_LE(box.size.width, c.width);
        for (const ShapedLineInfo& line : linesOf(box)) {
            for (const ShapedRunInfo& run : line.runs) {
                EXPECT_EQ(run.text.find('-'), std::string::npos);
            }
        }
    }
}

// Han characters take the forms of the user's language when it is Chinese, Japanese or Korean,
// and Japanese forms otherwise (the collection's first face). Each locale in a fresh process.
TEST(TextRulesDeathTest, HanFormsFollowTheLocale) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* locale;
        int faceIndex;
    };
    const Case cases[] = {{"ja_JP.UTF-8", 0}, {"ko_KR.UTF-8", 1}, {"zh_CN.UTF-8", 2},
                          {"zh_TW.UTF-8", 3}, {"zh_HK.UTF-8", 4}, {"fr_FR.UTF-8", 0},
                          {"C.UTF-8", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EXIT(
            {
                ::setenv("LC_ALL", c.locale, 1);
                const std::vector<ShapedLineInfo> lines = linesOf(measure("骨"));
                std::exit(lines.at(0).runs.at(0).faceIndex == c.faceIndex ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace tirelo
