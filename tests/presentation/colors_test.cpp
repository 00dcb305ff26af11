/*
 * Pins how hex text becomes a colour and which fixed colours the palette holds. Both tests go
 * through one helper that compares channels given as 0–255 integers with the fractions a Color
 * stores. The parsing table matters most for malformed input, where the result is a defined colour
 * and not an error.
 */
#include "presentation/colors.h"

#include <gtest/gtest.h>

#include <string>

namespace tirelo {
namespace {

struct Rgb {
    int r, g, b;
};

// Also demands full opacity, so it does not suit translucent colours.
void expectColor(const Color& color, Rgb expected) {
    EXPECT_DOUBLE_EQ(color.red, expected.r / 255.0);
    EXPECT_DOUBLE_EQ(color.green, expected.g / 255.0);
    EXPECT_DOUBLE_EQ(color.blue, expected.b / 255.0);
    EXPECT_EQ(color.alpha, 1.0);
}

TEST(ColorFromHex, ReadsTheLeadingHexDigits) {
    struct Case {
        const char* name;
        std::string text;
        Rgb expected;
    };
    const Rgb coral{255, 138, 122};
    // The text is read as one hex number whose low 24 bits are the colour: "#FFF" is 0x000FFF,
    // giving 0, 15, 255. Number signs and spaces are trimmed first, but a newline is not, so in
    // "\n#FFFFFF" the sign survives and stops the scan before a digit. Sixteen digits still fit 64
    // bits; the eighteen-digit case saturates to all ones, hence white, where wrapping would leave
    // 0xDEF012.
    const Case cases[] = {
        {"one number sign", "#FF8A7A", coral},
        {"no number sign", "FF8A7A", coral},
        {"spaces on both sides", "  #FF8A7A  ", coral},
        {"many number signs at both ends", "##FF8A7A##", coral},
        {"signs and spaces mixed", "# #FF8A7A# #", coral},
        {"lower case", "#ff8a7a", coral},
        {"three digits are a number, not a shorthand", "#FFF", {0, 15, 255}},
        {"eight digits: the last six count", "#FF8A7A80", {0x8A, 0x7A, 0x80}},
        {"empty", "", {0, 0, 0}},
        {"lone number sign", "#", {0, 0, 0}},
        {"colour name", "red", {0, 0, 0}},
        {"rgb form", "rgb(1,2,3)", {0, 0, 0}},
        {"newline before the number sign", "\n#FFFFFF", {0, 0, 0}},
        {"trailing letters stop the scan", "12AB34zz", {0x12, 0xAB, 0x34}},
        {"a number sign inside stops the scan", "12#AB34", {0, 0, 0x12}},
        {"trailing newline is not trimmed, scan stops there", "#5BD6A2\n", {91, 214, 162}},
        {"leading whitespace after the trim is skipped", "#\t5BD6A2", {91, 214, 162}},
        {"leading newline without a sign is skipped", "\n5BD6A2", {91, 214, 162}},
        {"no-break space is skipped", "\u00a05BD6A2", {91, 214, 162}},
        {"0x prefix", "0x5BD6A2", {91, 214, 162}},
        {"0X prefix after a number sign", "#0X5bd6a2", {91, 214, 162}},
        {"0x without digits reads the zero", "0xZZ", {0, 0, 0}},
        {"sixteen digits", "FFFFFFFFFF123456", {0x12, 0x34, 0x56}},
        {"overflow saturates", "123456789ABCDEF012", {255, 255, 255}},
        {"leading zeros do not overflow", "000000000000000000000012AB34", {0x12, 0xAB, 0x34}},
        {"tab is not trimmed at the end", "#FF8A7A\t", coral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(colorFromHex(c.text), c.expected);
    }
}

TEST(Palette, HoldsTheFiveColours) {
    expectColor(backdropTop(), {10, 9, 24});
    expectColor(backdropBottom(), {23, 19, 61});
    expectColor(incomeGreen(), {91, 214, 162});
    expectColor(alertCoral(), {255, 138, 122});
    // Compared whole, because its alpha of 0.62 would fail the helper's opacity check.
    EXPECT_EQ(mutedWhite(), Color::sRGB(1, 1, 1, 0.62));
}

} // namespace
} // namespace tirelo
