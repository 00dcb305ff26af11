#include "presentation/colors.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace tirelo {

namespace {

bool isTrimmed(char c) {
    return c == '#' || c == ' ';
}

std::string_view trimNumberSignsAndSpaces(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTrimmed(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The length in bytes of the Unicode white space or line break that starts `text`, or 0. A
// scanner skips these before a number: ASCII white space, NEL, no-break space and the other
// Unicode spaces and separators.
std::size_t leadingWhitespaceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty()) {
        return 0;
    }
    const unsigned char first = byte(0);
    if (first == ' ' || (first >= '\t' && first <= '\r')) {
        return 1;
    }
    if (first == 0xC2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
        return 2; // U+0085, U+00A0
    }
    if (text.size() >= 3) {
        const unsigned second = byte(1);
        const unsigned third = byte(2);
        if (first == 0xE1 && second == 0x9A && third == 0x80) {
            return 3; // U+1680
        }
        if (first == 0xE2 && second == 0x80 &&
            (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF)) {
            return 3; // U+2000–U+200A, U+2028, U+2029, U+202F
        }
        if (first == 0xE2 && second == 0x81 && third == 0x9F) {
            return 3; // U+205F
        }
        if (first == 0xE3 && second == 0x80 && third == 0x80) {
            return 3; // U+3000
        }
    }
    return 0;
}

std::optional<unsigned> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Reads an unsigned hexadecimal number from the start of `text` the way a text scanner does;
// 0 when there is none.
std::uint64_t scanHex(std::string_view text) {
    while (const std::size_t skip = leadingWhitespaceLength(text)) {
        text.remove_prefix(skip);
    }
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        hexDigitValue(text[2])) {
        text.remove_prefix(2);
    }
    constexpr std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = hexDigitValue(c);
        if (!digit) {
            break;
        }
        value = value > (maximum >> 4) ? maximum : (value << 4) | *digit;
    }
    return value;
}

double channel(std::uint64_t value, int shift) {
    return static_cast<double>((value >> shift) & 0xFF) / 255.0;
}

} // namespace

Color colorFromHex(std::string_view text) {
    const std::uint64_t value = scanHex(trimNumberSignsAndSpaces(text));
    return Color::sRGB(channel(value, 16), channel(value, 8), channel(value, 0), 1.0);
}

const Color& backdropTop() {
    static const Color color = colorFromHex("#0A0918");
    return color;
}

const Color& backdropBottom() {
    static const Color color = colorFromHex("#17133D");
    return color;
}

const Color& incomeGreen() {
    static const Color color = colorFromHex("#5BD6A2");
    return color;
}

const Color& alertCoral() {
    static const Color color = colorFromHex("#FF8A7A");
    return color;
}

const Color& mutedWhite() {
    static const Color color = Color::white().opacity(0.62);
    return color;
}

} // namespace tirelo
