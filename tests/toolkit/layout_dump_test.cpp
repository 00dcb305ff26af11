// Dumps of a laid-out tree: the JSON form (kinds, rounded frames, texts, fills, escaping) and
// the indented text form.

#include <string>

#include "toolkit/layout_test_support.h"
#include "toolkit/text_engine.h"

namespace tirelo::testing {
namespace {

// Checks the two dumps of a laid-out tree against expected strings. Most of the JSON tests fill
// LayoutNode values by hand, so their output depends on the dumper alone; one first measures its
// text with the text engine, because the face list comes from the shaped result. The text-form
// test runs a view through layOut and compares the whole dump, so it pins layout numbers too. Key
// order, rounding and number spelling are part of the comparison: a change to the format has to
// change these strings as well.
TEST(LayoutDump, JsonHoldsKindsFramesTextsAndFills) {
    LayoutNode root;
    root.kind = LayoutKind::vstack;
    root.frame = {11, 11.004, 106.256, 148};
    LayoutNode text;
    text.kind = LayoutKind::text;
    text.frame = {11, 11, 73.771, 14.5224};
    text.id = "loyer";
    text.text =
        TextDrawing{"Reste à \"vivre\"\n",        "Reste…", 12,     Font::Weight::medium, true,
                    Color::white().opacity(0.62), 11.6,     nullptr};
    LayoutNode halo;
    halo.kind = LayoutKind::circle;
    halo.frame = {-1.5, 0, 10, 10};
    halo.shape = ShapeDrawing{
        ShapeKind::circle, 0, RoundedCornerStyle::continuous,
        RadialGradient{Gradient{{Color::sRGB(1, 0.5, 0, 0.7), Color::sRGB(1, 0.5, 0, 0)}},
                       UnitPoint::center, 0, 105.4}};
    LayoutNode track;
    track.kind = LayoutKind::capsule;
    track.frame = {0, 0, infinity, 13};
    track.shape = ShapeDrawing{ShapeKind::capsule, 0, RoundedCornerStyle::continuous,
                               Color::white().opacity(0.16)};
    root.children = {text, halo, track};

    // Lengths are rounded to two decimals without trailing zeros: 11.004 becomes 11 and 106.256
    // becomes 106.26. JSON has no infinity, so the capsule's width is written as the string "inf".
    // The baseline 11.6 does not appear, and with a null shaped text neither do the faces and
    // missing keys.
    EXPECT_EQ(
        dumpJson(root),
        R"({"kind":"VStack","frame":[11,11,106.26,148],"children":[)"
        R"({"kind":"Text","frame":[11,11,73.77,14.52],"id":"loyer","text":"Reste à \"vivre\"\n",)"
        R"("shown":"Reste…","fontSize":12,"weight":500,"monospacedDigit":true,"color":[1,1,1,0.62],"children":[]},)"
        R"({"kind":"Circle","frame":[-1.5,0,10,10],"fill":{"radialGradient":{"colors":[[1,0.5,0,0.7],[1,0.5,0,0]],)"
        R"("center":[0.5,0.5],"startRadius":0,"endRadius":105.4}},"children":[]},)"
        R"({"kind":"Capsule","frame":[0,0,"inf",13],"fill":{"color":[1,1,1,0.16]},"children":[]}]})");
}

TEST(LayoutDump, JsonEscapesControlCharacters) {
    LayoutNode node;
    node.kind = LayoutKind::text;
    node.text = TextDrawing{
        std::string("a\tb\x01\\"), "", 17, Font::Weight::bold, false, Color::black(), 0, nullptr};
    std::string json = dumpJson(node);
    EXPECT_NE(json.find(R"("text":"a\tb\u0001\\")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("weight":700)"), std::string::npos) << json;
}

// A text drawn by the engine names the font files it is drawn with and how many of its
// characters no installed face has, so that a box shows without reading pixels.
TEST(LayoutDump, JsonNamesATextsFacesAndItsMissingCharacters) {
    struct Case {
        const char* text;
        const char* faces;
    };
    const Case cases[] = {
        {"Café", R"("faces":["Inter-Medium.otf"],"missing":0)"},
        {"Café 咖啡، مقهى", R"("faces":["Inter-Medium.otf","NotoSansCJK-Regular.ttc",)"
                            R"("NotoSansArabicUI-Regular.ttf"],"missing":0)"},
        // U+0378 is not assigned: no face has it.
        {"a\u0378b\u0378", R"("faces":["Inter-Medium.otf"],"missing":2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The box supplies the shaped text from which the dump takes its faces. In the last row
        // U+0378 stands twice and the count is 2, so occurrences are counted, not distinct
        // characters.
        const TextBox box = textMeasurer().measure({c.text, 12.5, Font::Weight::medium}, {}, {});
        LayoutNode node;
        node.kind = LayoutKind::text;
        node.text = TextDrawing{c.text, box.shown,      12.5,         Font::Weight::medium,
                                false,  Color::white(), box.baseline, box.shaped};
        const std::string json = dumpJson(node);
        EXPECT_NE(json.find(c.faces), std::string::npos) << json;
    }
}

TEST(LayoutDump, TextFormIsOneIndentedLinePerNode) {
    View tree = VStack(HorizontalAlignment::leading, 2,
                       {
                           Text("abcdefghij").font(Font::system(10)).lineLimit(1),
                           Rectangle()
                               .fill(LinearGradient{Gradient{{Color::black(), Color::white()}}})
                               .frame(FrameSize{.height = 1}),
                       });
    // Ten characters at 6 points need 60, but 30 are offered on a single line, so four characters
    // and the ellipsis remain: 5 × 6 = 30. The second child starts at 11 + 12 + 2 = 25, and the
    // stack is 12 + 2 + 1 = 15 tall.
    LayoutNode root = layOut(tree, {30, 100}, {11, 11});
    EXPECT_EQ(dumpText(root),
              "VStack [11, 11, 30, 15]\n"
              "  Text [11, 11, 30, 12] \"abcdefghij\" shown \"abcd…\" 10pt w400 color [0,0,0,1]\n"
              "  frame [11, 25, 30, 1]\n"
              "    Rectangle [11, 25, 30, 1] linear [[0,0,0,1],[1,1,1,1]]\n");
}

} // namespace
} // namespace tirelo::testing
