#pragma once

// How the program's messages are written, whichever process says them.

#include <string>
#include <string_view>

namespace tirelo {

// What every message of the program starts with, and its name to the desktop.
inline constexpr std::string_view programName = "tirelo-widgets";

// `text` with every control character written as an escape ("\\n", "\\t", "\\x1b"), so that a
// path, an argument or a file's content holding one cannot split a line of a message or drive
// the terminal.
inline std::string oneLine(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\r') {
            line += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            line += "\\x";
            line += digits[byte >> 4];
            line += digits[byte & 0xF];
        } else {
            line += c;
        }
    }
    return line;
}

} // namespace tirelo
