#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tirelo::desktop {

// `text` with every control character written as an escape ("\n", "\x1b"), so that a path or a
// file's content cannot split a line of a message or drive the terminal.
inline std::string oneLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            line += escape;
        } else {
            line += c;
        }
    }
    return line;
}

} // namespace tirelo::desktop
