// Feeds arbitrary text to colorFromHex: it must always give an opaque colour whose components
// are whole steps of 1/255 between 0 and 1, ignore number signs and spaces at both ends, and
// read a plain run of hexadecimal digits as the number it spells.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "presentation/colors.h"

namespace {

[[noreturn]] void failure(const char* what, std::string_view text) {
    std::fprintf(stderr, "fuzz_color_from_hex: %s for a text of %zu bytes\n", what, text.size());
    std::abort();
}

// The 0–255 step a component stands for, or -1 when it is not a whole step.
int step(double component) {
    if (!(component >= 0.0 && component <= 1.0)) {
        return -1;
    }
    const double scaled = component * 255.0;
    const double rounded = std::round(scaled);
    return std::fabs(scaled - rounded) < 1e-9 ? static_cast<int>(rounded) : -1;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The low 24 bits of the leading hexadecimal digits, when the text (already trimmed) starts
// with at most 16 of them and no 0x prefix; -1 when this simple reading does not apply.
long plainValue(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return -1;
    }
    std::size_t digits = 0;
    while (digits < text.size() && isHexDigit(text[digits])) {
        ++digits;
    }
    if (digits == 0 || digits > 16) {
        return -1;
    }
    std::uint64_t value = std::stoull(std::string(text.substr(0, digits)), nullptr, 16);
    return static_cast<long>(value & 0xFFFFFF);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == '#' || text.front() == ' ')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '#' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tirelo::Color;
    using tirelo::colorFromHex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Color color = colorFromHex(text);
    if (color.alpha != 1.0) {
        failure("a colour that is not opaque", text);
    }
    const int red = step(color.red);
    const int green = step(color.green);
    const int blue = step(color.blue);
    if (red < 0 || green < 0 || blue < 0) {
        failure("a component outside 0...1 or between two steps of 1/255", text);
    }

    // Number signs and spaces at both ends change nothing.
    const std::string padded = "# #" + std::string(text) + " ##";
    if (!(colorFromHex(padded) == color)) {
        failure("padding with number signs and spaces changed the colour", text);
    }
    // The colour written back as #RRGGBB reads as itself.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", red, green, blue);
    if (!(colorFromHex(hex) == color)) {
        failure("the colour written as #RRGGBB reads differently", text);
    }
    const long value = plainValue(trimmed(text));
    if (value >= 0 && value != (long{red} << 16 | long{green} << 8 | long{blue})) {
        failure("leading hexadecimal digits read as another number", text);
    }
    return 0;
}
