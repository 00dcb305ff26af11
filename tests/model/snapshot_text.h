/*
 * Builds snapshot JSON for tests from small editable pieces. Objects are held as ordered lists of
 * keys and raw JSON text rather than parsed values, so a test can put in a wrong type, a malformed
 * value or a repeated key and have it written as it stands. A test changes the members of a
 * SnapshotText through set and erase, then calls json(), which joins the pieces with objectText.
 */
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tirelo::testing {

// The members of one JSON object as key and raw JSON text, in the order they are written.
using Members = std::vector<std::pair<std::string, std::string>>;

// Replaces the value of the first member with this key and keeps its position, or appends a new
// member at the end. The value must already be JSON text: a string needs its own quotes.
inline void set(Members& members, const std::string& key, std::string rawValue) {
    const auto it =
        std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
    if (it == members.end()) {
        members.emplace_back(key, std::move(rawValue));
    } else {
        it->second = std::move(rawValue);
    }
}

// Removes every member with the key, duplicates included, and does nothing when there is none.
inline void erase(Members& members, const std::string& key) {
    std::erase_if(members, [&](const auto& m) { return m.first == key; });
}

// Nothing is escaped or checked. {{"a", "1"}, {"b", "\"x\""}} gives {"a": 1, "b": "x"}, and an
// empty list gives {}.
inline std::string objectText(const Members& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        // The text starts with the opening brace, so a length above 1 means that a member has
        // already been written.
        if (text.size() > 1) {
            text += ", ";
        }
        text += '"' + key + "\": " + value;
    }
    return text + "}";
}

inline Members validLine(int n) {
    return {{"id", '"' + std::to_string(n) + '"'},
            {"merchant", "\"Loyer\""},
            {"when", "\"dans 3 j\""},
            {"amount", "\"\\u2212890 \\u20ac\""},
            {"isIncome", "false"}};
}

// A valid snapshot as JSON text whose pieces tests change one at a time. `upcoming` and
// `budget` are written from `lines` and `budget` unless `top` already holds those keys.
struct SnapshotText {
    Members top{{"language", "\"fr\""},
                {"generatedAt", "754000000.5"},
                {"accentHex", "\"#5B5BF5\""},
                {"hasData", "true"},
                {"available", "\"1 240 \\u20ac\""},
                {"isNegative", "false"},
                {"horizon", "\"jusqu'au 28 nov.\""},
                {"perDay", "\"88 \\u20ac par jour\""},
                {"upcomingTotal", "\"1 019 \\u20ac\""},
                {"upcomingCaption", "\"sur 14 jours\""}};
    std::vector<Members> lines{validLine(1), validLine(2), validLine(3)};
    // Reset this to leave the key out altogether; to write an explicit null, set "budget" to null
    // in `top` instead.
    std::optional<Members> budget = Members{{"headline", "\"320 \\u20ac restants\""},
                                            {"detail", "\"1 enveloppe \\u00e0 surveiller\""},
                                            {"fraction", "0.74"},
                                            {"pace", "0.8"},
                                            {"isOver", "false"}};

    // Works on a copy of `top`, so the pieces stay unchanged and the text can be built again after
    // another edit. Generated members follow those from `top`, with upcoming before budget.
    std::string json() const {
        Members members = top;
        const auto has = [&](const char* key) {
            return std::any_of(members.begin(), members.end(),
                               [&](const auto& m) { return m.first == key; });
        };
        // A key set in `top` wins, which lets a test replace the whole array with other raw text;
        // `lines` is then ignored. With no lines the array is written as [].
        if (!has("upcoming")) {
            std::string array = "[";
            for (const Members& line : lines) {
                array += (array.size() > 1 ? ", " : "") + objectText(line);
            }
            members.emplace_back("upcoming", array + "]");
        }
        if (!has("budget") && budget) {
            members.emplace_back("budget", objectText(*budget));
        }
        return objectText(members);
    }
};

} // namespace tirelo::testing
