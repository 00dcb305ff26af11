#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tirelo {

// Hash and equality that let the text table be searched with a string_view, without copying.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};
using TextTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// The English text of each of the views' six fixed French texts. Built once, on the first call,
// thread-safe; read-only afterwards.
const TextTable& englishTexts();

// The text to show for one of the views' fixed French texts: its English text when `language`
// is exactly "en" and the text is in the table, otherwise the French text unchanged. A process
// that only ever shows French never builds the table.
std::string translate(std::string_view french, const std::optional<std::string>& language);

} // namespace tirelo
