// Texts in other scripts than Latin, and emoji: drawn with the fallback faces behind Inter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "toolkit/pango_text.h"
#include "toolkit/render.h"
#include "toolkit/shared_pango.h"

namespace tirelo {
namespace {

using Weight = Font::Weight;

TextBox measure(std::string_view text, double size = 12.5, Weight weight = Weight::medium) {
    return pangoTextMeasurer().measure({text, size, weight, false}, {}, 1);
}

// What Pango found for each glyph of a shaped text: its face's family, and whether it is the
// unknown glyph (a box).
struct GlyphFaces {
    std::vector<std::string> families;
    int unknown = 0;
};

GlyphFaces facesOf(const TextBox& box) {
    GlyphFaces faces;
    const std::lock_guard lock(SharedPango::instance().mutex());
    PangoLayoutLine* line = pango_layout_get_line_readonly(box.shaped->layout, 0);
    for (GSList* run = line->runs; run != nullptr; run = run->next) {
        const auto* item = static_cast<const PangoGlyphItem*>(run->data);
        PangoFontDescription* font = pango_font_describe(item->item->analysis.font);
        for (int i = 0; i < item->glyphs->num_glyphs; ++i) {
            faces.families.emplace_back(pango_font_description_get_family(font));
            faces.unknown += (item->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
        }
        pango_font_description_free(font);
    }
    return faces;
}

TEST(TextScripts, EveryScriptFindsItsGlyphs) {
    struct Case {
        const char* script;
        const char* text;
        const char* family; // the face of its first glyph
    };
    const Case cases[] = {
        {"emoji", "☕ Café", "Noto Color Emoji"},
        {"emoji alone", "🎁", "Noto Color Emoji"},
        {"emoji sequence", "👩‍👩‍👧 Famille", "Noto Color Emoji"},
        {"Arabic", "مقهى الريف", "Noto Sans Arabic"},
        {"Hebrew", "בית קפה", "Noto Sans Hebrew"},
        {"Chinese", "咖啡店", "Noto Sans CJK"},
        {"Japanese", "コーヒー", "Noto Sans CJK"},
        {"Korean", "커피숍", "Noto Sans CJK"},
        {"Thai", "ร้านกาแฟ", "Noto Sans Thai"},
        {"Devanagari", "कॉफ़ी की दुकान", "Noto Sans Devanagari"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        for (Weight weight : {Weight::regular, Weight::medium, Weight::semibold, Weight::bold}) {
            const TextBox box = measure(c.text, 12.5, weight);
            ASSERT_NE(box.shaped, nullptr);
            EXPECT_EQ(box.shown, c.text);
            EXPECT_FALSE(box.truncated);
            const GlyphFaces faces = facesOf(box);
            EXPECT_EQ(faces.unknown, 0);
            ASSERT_FALSE(faces.families.empty());
            EXPECT_TRUE(faces.families.front().starts_with(c.family)) << faces.families.front();
        }
    }
}

TEST(TextScripts, InterKeepsEveryCharacterItHas) {
    // Latin letters, figures and signs beside other scripts stay in Inter, whatever the script
    // around them.
    for (const char* text : {"☕ Café 12 €", "مقهى 12 €", "咖啡 12 €", "Loyer −890 €"}) {
        SCOPED_TRACE(text);
        const GlyphFaces faces = facesOf(measure(text));
        const std::string last = faces.families.back();
        EXPECT_EQ(last, "Inter");
    }
}

LayoutNode textNode(const std::string& text, Rect frame) {
    const TextBox box =
        pangoTextMeasurer().measure({text, 12.5, Weight::medium, false}, frame.width, 1);
    LayoutNode node;
    node.kind = LayoutKind::text;
    node.frame = frame;
    node.text = TextDrawing{.string = text,
                            .shown = box.shown,
                            .fontSize = 12.5,
                            .weight = Weight::medium,
                            .color = Color::white(),
                            .baseline = box.baseline,
                            .shaped = box.shaped};
    return node;
}

struct Ink {
    int pixels = 0;
    int coloured = 0; // opaque and far from grey
    int outside = 0;  // outside the frame
};

Ink inkOf(const std::string& text, Rect frame, Size canvas) {
    const auto raster = rasterize(textNode(text, frame), {.size = canvas, .scale = 2});
    Ink ink;
    if (!raster) {
        return ink;
    }
    for (int y = 0; y < raster->height; ++y) {
        for (int x = 0; x < raster->width; ++x) {
            const Raster::Rgba pixel = raster->at(x, y);
            if (pixel.a == 0) {
                continue;
            }
            ++ink.pixels;
            const int spread =
                std::max({pixel.r, pixel.g, pixel.b}) - std::min({pixel.r, pixel.g, pixel.b});
            ink.coloured += pixel.a == 255 && spread > 80;
            const bool inside = x >= frame.x * 2 - 1 && x <= (frame.x + frame.width) * 2 + 1 &&
                                y >= frame.y * 2 - 1 && y <= (frame.y + frame.height) * 2 + 1;
            ink.outside += !inside;
        }
    }
    return ink;
}

TEST(TextScripts, EmojiAreDrawnInColourInsideTheirFrame) {
    const Rect frame{10, 10, 100, 16};
    const Ink emoji = inkOf("☕ Café 🎁", frame, {120, 36});
    EXPECT_GT(emoji.coloured, 100); // two emoji of 12.5 points at twice the scale
    EXPECT_EQ(emoji.outside, 0);
    // White letters alone have no colour.
    EXPECT_EQ(inkOf("Café", frame, {120, 36}).coloured, 0);
    // Scaled to the text's size: as wide as it is tall, give or take its side bearings.
    const TextBox box = measure("🎁");
    EXPECT_GT(box.size.width, 12.5);
    EXPECT_LT(box.size.width, 12.5 * 1.4);
}

TEST(TextScripts, RightToLeftTextsReadFromTheRightInsideTheirFrame) {
    for (const char* text : {"בית קפה", "مقهى الريف"}) {
        SCOPED_TRACE(text);
        const TextBox box = measure(text);
        {
            const std::lock_guard lock(SharedPango::instance().mutex());
            PangoRectangle first;
            PangoRectangle last;
            pango_layout_index_to_pos(box.shaped->layout, 0, &first);
            const auto lastIndex = static_cast<int>(std::string_view(text).size()) - 2;
            pango_layout_index_to_pos(box.shaped->layout, lastIndex, &last);
            EXPECT_GT(first.x, last.x) << "the first character sits to the right of the last";
        }
        // Laid out in a frame wider than the text: it starts at the frame's left edge (the
        // leading edge of our left-to-right widgets) and stays inside.
        const Rect frame{10, 10, 150, box.size.height};
        const Ink ink = inkOf(text, frame, {170, 40});
        EXPECT_GT(ink.pixels, 100);
        EXPECT_EQ(ink.outside, 0);
    }
}

// Fallback faces cost nothing until a text needs one: their files are not even opened.
TEST(TextScriptsDeathTest, AFallbackFaceOpensOnlyWhenATextNeedsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no face opened yet
    const auto mapped = [](const char* file) {
        std::ifstream maps("/proc/self/maps");
        const std::string all((std::istreambuf_iterator<char>(maps)), {});
        return all.find(file) != std::string::npos;
    };
    EXPECT_EXIT(
        {
            (void)inkOf("Reste à vivre 1 240 €", {10, 10, 150, 16}, {170, 40});
            const bool latinOpenedNoFallback =
                mapped("Inter-Medium.otf") && !mapped("NotoSansCJK") && !mapped("NotoColorEmoji");
            (void)inkOf("咖啡店", {10, 10, 150, 20}, {170, 40});
            const bool cjkOpenedOnlyCjk =
                mapped("NotoSansCJK-Regular.ttc") && !mapped("NotoColorEmoji");
            std::exit(latinOpenedNoFallback && cjkOpenedOnlyCjk ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tirelo
