// Texts in other scripts than Latin, and emoji: drawn with the fallback faces behind Inter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shaped_lines.h"
#include "support/temp_folder.h"
#include "toolkit/font_folders.h"
#include "toolkit/render.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using Weight = Font::Weight;

TextBox measure(std::string_view text, double size = 12.5, Weight weight = Weight::medium) {
    return textMeasurer().measure({text, size, weight, false}, {}, 1);
}

// The face file that draws each glyph of a shaped text's first line, and how many glyphs are the
// missing-glyph box.
struct GlyphFaces {
    std::vector<std::string> files;
    int unknown = 0;
};

GlyphFaces facesOf(const TextBox& box) {
    GlyphFaces faces;
    const std::vector<ShapedLineInfo> lines = describeShapedText(*box.shaped);
    for (const ShapedRunInfo& run : lines.at(0).runs) {
        for (const ShapedGlyph& glyph : run.glyphs) {
            faces.files.push_back(run.faceFile.filename().string());
            faces.unknown += glyph.id == 0;
        }
    }
    return faces;
}

TEST(TextScripts, EveryScriptFindsItsGlyphs) {
    struct Case {
        const char* script;
        const char* text;
        const char* file; // the face file of its first glyph
    };
    const Case cases[] = {
        {"emoji", "☕ Café", "NotoColorEmoji"},
        {"emoji alone", "🎁", "NotoColorEmoji"},
        {"emoji sequence", "👩‍👩‍👧 Famille", "NotoColorEmoji"},
        {"Arabic", "مقهى الريف", "NotoSansArabicUI"},
        {"Hebrew", "בית קפה", "NotoSansHebrew"},
        {"Chinese", "咖啡店", "NotoSansCJK"},
        {"Japanese", "コーヒー", "NotoSansCJK"},
        {"Korean", "커피숍", "NotoSansCJK"},
        {"Thai", "ร้านกาแฟ", "NotoSansThaiUI"},
        {"Devanagari", "कॉफ़ी की दुकान", "NotoSansDevanagariUI"},
        {"Armenian", "Սրճարան ֏", "NotoSansArmenian"},
        {"Georgian", "კაფე", "NotoSansGeorgian"},
        {"Tamil", "காபி கடை", "NotoSansTamil"},
        {"Ethiopic", "ቡና ቤት", "NotoSansEthiopic"},
        {"Greek", "Καφενείο", "Inter"},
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
            ASSERT_FALSE(faces.files.empty());
            EXPECT_TRUE(faces.files.front().starts_with(c.file)) << faces.files.front();
        }
    }
}

TEST(TextScripts, InterKeepsEveryCharacterItHas) {
    // Latin letters, figures and signs beside other scripts stay in Inter, whatever the script
    // around them.
    for (const char* text : {"☕ Café 12 €", "مقهى 12 €", "咖啡 12 €", "Loyer −890 €"}) {
        SCOPED_TRACE(text);
        const TextBox box = measure(text);
        const std::vector<ShapedLineInfo> lines = describeShapedText(*box.shaped);
        for (const ShapedRunInfo& run : lines.at(0).runs) {
            if (run.text.find("€") != std::string::npos ||
                run.text.find("12") != std::string::npos) {
                EXPECT_TRUE(run.faceFile.filename().string().starts_with("Inter-")) << run.text;
            }
        }
    }
}

LayoutNode textNode(const std::string& text, Rect frame) {
    const TextBox box = textMeasurer().measure({text, 12.5, Weight::medium, false}, frame.width, 1);
    LayoutNode node;
    node.kind = LayoutKind::text;
    node.frame = frame;
    node.text = TextDrawing{.string = text,
                            .shown = box.shown,
                            .fontSize = 12.5,
                            .weight = Weight::medium,
                            .color = Color::white(),
                            .baseline = box.baseline,
                            .shaped = box.shaped,
                            .failure = box.failure};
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
        // Right to left: the run's level is odd, and its glyphs are stored as drawn, so the
        // last character's glyph comes first.
        const std::vector<ShapedLineInfo> lines = describeShapedText(*box.shaped);
        ASSERT_EQ(lines.size(), 1U);
        for (const ShapedRunInfo& run : lines[0].runs) {
            EXPECT_EQ(run.level % 2, 1) << run.text;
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
        ::testing::ExitedWithCode(0), "");
}

// A forked drawing process closes the descriptors it did not open, and its own files may take
// their numbers: faces opened before the fork keep drawing their glyphs all the same.
TEST(TextScripts, FacesDrawAfterAForkedProcessClosedTheirDescriptors) {
    const Rect frame{10, 10, 150, 20};
    const Size canvas{170, 40};
    (void)inkOf("a ቡ", frame, canvas);     // Inter and the Ethiopic face open
    const std::string later = "QXZJKW ቤት"; // glyphs of both faces not drawn yet
    const std::filesystem::path answer =
        std::filesystem::temp_directory_path() / ("tirelo-faces-" + std::to_string(::getpid()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        for (int i = 0; i < 64; ++i) {
            (void)::open("/dev/zero", O_RDONLY);
        }
        const auto raster = rasterize(textNode(later, frame), {.size = canvas, .scale = 2});
        std::ofstream file(answer, std::ios::binary);
        if (raster) {
            file.write(
                reinterpret_cast<const char*>(raster->pixels.data()),
                static_cast<std::streamsize>(raster->pixels.size() * sizeof(raster->pixels[0])));
        }
        ::_exit(raster && file.good() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream file(answer, std::ios::binary);
    const std::string drawn((std::istreambuf_iterator<char>(file)), {});
    std::filesystem::remove(answer);
    const auto expected = rasterize(textNode(later, frame), {.size = canvas, .scale = 2});
    ASSERT_TRUE(expected.has_value());
    EXPECT_GT(inkOf(later, frame, canvas).pixels, 200);
    EXPECT_TRUE(drawn == std::string(reinterpret_cast<const char*>(expected->pixels.data()),
                                     expected->pixels.size() * sizeof(expected->pixels[0])));
}

// A font file replaced after its face was opened (a package upgrade) may number its glyphs
// otherwise: the face draws the file it shaped with.
TEST(TextScripts, AFaceDrawsTheFileItShapedWithAfterTheFileIsReplaced) {
    namespace fs = std::filesystem;
    const fs::path installed = interFontDirectory();
    const testing::TempFolder kept;
    const testing::TempFolder replaced;
    for (const testing::TempFolder* folder : {&kept, &replaced}) {
        for (const char* name : {"Inter-Medium.otf", "Inter-Bold.otf"}) {
            fs::copy_file(installed / name, *folder / name);
        }
    }
    const Rect frame{10, 10, 150, 20};
    const RenderOptions options{.size = {170, 40}, .scale = 2};
    ::setenv("TIRELO_FONT_DIR", kept.path().c_str(), 1);
    const auto expected = rasterize(textNode("Loyer", frame), options);
    ::setenv("TIRELO_FONT_DIR", replaced.path().c_str(), 1);
    const LayoutNode shaped = textNode("Loyer", frame); // shaped, not drawn yet
    fs::rename(replaced / "Inter-Bold.otf", replaced / "Inter-Medium.otf");
    const auto drawn = rasterize(shaped, options);
    ::unsetenv("TIRELO_FONT_DIR");
    ASSERT_TRUE(expected && drawn);
    EXPECT_TRUE(drawn->pixels == expected->pixels);
}

// A font file removed after the fonts were checked (an upgrade under way) fails the drawing of
// its texts, with the code that says so, instead of ending the process.
TEST(TextScripts, AFontRemovedAfterTheCheckFailsTheDrawingOfItsTexts) {
    namespace fs = std::filesystem;
    const testing::TempFolder fonts;
    for (const fs::directory_entry& file : fs::directory_iterator(interFontDirectory())) {
        fs::copy_file(file.path(), fonts.path() / file.path().filename());
    }
    ::setenv("TIRELO_FONT_DIR", fonts.path().c_str(), 1);
    const Status checked = fontsAvailable();
    for (const fs::directory_entry& file : fs::directory_iterator(fonts.path())) {
        fs::remove(file.path());
    }
    const TextBox measured =
        textMeasurer().measure({"Loyer", 12.5, Weight::medium, false}, std::nullopt, 1);
    const LayoutNode node = textNode("Loyer", {10, 10, 150, 20});
    const Result<Raster> raster = rasterize(node, {.size = {170, 40}, .scale = 2});
    const Result<std::string> file = render(node, {.size = {170, 40}, .scale = 2});
    ::unsetenv("TIRELO_FONT_DIR");
    ASSERT_TRUE(checked) << checked.reason();
    ASSERT_TRUE(measured.failure);
    EXPECT_EQ(measured.failure->code, Code::fonts);
    EXPECT_EQ(measured.shown, "");
    for (const Status& drawn : {raster.ok() ? Status() : Status(raster.error()),
                                file.ok() ? Status() : Status(file.error())}) {
        ASSERT_FALSE(drawn);
        EXPECT_EQ(drawn.code(), Code::fonts);
        EXPECT_NE(drawn.reason().find("install the Debian packages fonts-inter"), std::string::npos)
            << drawn.reason();
    }
}

} // namespace
} // namespace tirelo
