#pragma once

// Adds members whose keys name no field to every object of a valid JSON text, as a newer writer
// of the snapshot might: one at the start, one after the first member and one at the end of each
// object, at every level. Reading the result must give the same record as reading the original.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tirelo::testing {

// One value of every JSON kind, with strings that hold the characters a scanner could trip on.
inline constexpr std::array<std::string_view, 14> unknownMemberValues{
    R"("rent")",
    R"("")",
    R"("a \"quoted\" {text} [with] , brackets and \u00e9")",
    "12.5",
    "-0",
    "1e3",
    "true",
    "false",
    "null",
    "{}",
    "[]",
    R"({"merchant": "x", "nested": [1, "two", {"three": null}]})",
    R"(["a", {"b": "c"}, [[]]])",
    R"({"generatedAt": "not a date", "upcoming": "none"})",
};

// `json` with unknown members added; their values are taken in turn from `values`, starting at
// `firstValue`, so one call can mix every kind. `json` must be valid JSON.
inline std::string withUnknownMembers(std::string_view json,
                                      const std::vector<std::string_view>& values,
                                      std::size_t firstValue = 0) {
    std::size_t next = firstValue;
    const auto member = [&] {
        const std::size_t n = next++;
        return "\"x-unknown-" + std::to_string(n) + "\": " + std::string(values[n % values.size()]);
    };
    struct Open {
        bool object;
        bool empty;
        bool middleAdded;
    };
    std::vector<Open> open;
    std::string out;
    out.reserve(json.size() * 2);
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out += c;
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out += c;
            break;
        case '{': {
            std::size_t after = json.find_first_not_of(" \t\r\n", i + 1);
            const bool empty = after != std::string_view::npos && json[after] == '}';
            open.push_back({true, empty, false});
            out += '{';
            out += member();
            if (!empty) {
                out += ", ";
            }
            break;
        }
        case '[':
            open.push_back({false, false, false});
            out += c;
            break;
        case ',':
            out += c;
            if (!open.empty() && open.back().object && !open.back().middleAdded) {
                open.back().middleAdded = true;
                out += ' ' + member() + ',';
            }
            break;
        case '}':
            if (!open.back().empty) {
                out += ", " + member();
            }
            open.pop_back();
            out += c;
            break;
        case ']':
            open.pop_back();
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

inline std::string withUnknownMembers(std::string_view json, std::string_view value) {
    return withUnknownMembers(json, std::vector<std::string_view>{value});
}

} // namespace tirelo::testing
