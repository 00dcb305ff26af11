#pragma once

// How the program's messages are written, whichever process says them.

#include <cstddef>
#include <string>
#include <string_view>

namespace tirelo {

// What every message of the program starts with, and its name to the desktop.
inline constexpr std::string_view programName = "tirelo-widgets";

namespace messagesDetail {

inline void appendHex(std::string& line, std::string_view prefix, unsigned value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    line += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        line += hex[(value >> shift) & 0xF];
    }
}

// The length of the well-formed UTF-8 sequence of two to four bytes at the start of `text`
// (shortest form, no surrogate, at most U+10FFFF), its code point in `code`; 0 when there is
// none.
inline std::size_t sequenceAt(std::string_view text, unsigned& code) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace messagesDetail

// `text` with every control character written as an escape ("\\n", "\\t", "\\r", "\\x1b", and
// "\\u009b" for the C1 controls) and every byte that is not part of well-formed UTF-8 as
// "\\xff", so that a path, an argument or a file's content holding one can neither split a line
// of a message nor drive the terminal.
inline std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte == '\n') {
                line += "\\n";
            } else if (byte == '\t') {
                line += "\\t";
            } else if (byte == '\r') {
                line += "\\r";
            } else if (byte < 0x20 || byte == 0x7F) {
                messagesDetail::appendHex(line, "\\x", byte, 2);
            } else {
                line += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        unsigned code = 0;
        const std::size_t length = messagesDetail::sequenceAt(text.substr(at), code);
        if (length == 0) {
            messagesDetail::appendHex(line, "\\x", byte, 2);
            ++at;
            continue;
        }
        if (code <= 0x9F) {
            messagesDetail::appendHex(line, "\\u", code, 4);
        } else {
            line.append(text.substr(at, length));
        }
        at += length;
    }
    return line;
}

} // namespace tirelo
