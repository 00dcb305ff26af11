/*
 * Looks up the fixed interface texts by their French wording. The pairs are compile-time
 * constants; englishTexts turns them into a hash table once, and translate consults it only when
 * the language asks for English. The French text is both the key and the fallback, so a lookup
 * that misses still yields something to show.
 */
#include "presentation/translate.h"

#include <array>
#include <utility>

namespace tirelo {

namespace {

// The pairs in their table order; each French key is the exact text a view passes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> englishPairs{{
    {"Reste \u00e0 vivre", "Safe to spend"},
    {"Budget du mois", "This month's budget"},
    {"\u00c0 venir", "Upcoming"},
    {"Adopte un plan dans Tirelo pour le suivre ici.", "Adopt a plan in Tirelo to track it here."},
    {"Rien de pr\u00e9vu dans les deux semaines.", "Nothing planned in the next two weeks."},
    {"Ouvre Tirelo et relie un compte pour remplir ce widget.",
     "Open Tirelo and link an account to fill this widget."},
}};

TextTable buildEnglishTexts() {
    TextTable table;
    // Reserving room for every pair up front avoids rehashing while the table fills.
    table.reserve(englishPairs.size());
    for (const auto& [french, english] : englishPairs) {
        table.emplace(std::string(french), std::string(english));
    }
    return table;
}

} // namespace

const TextTable& englishTexts() {
    static const TextTable table = buildEnglishTexts();
    return table;
}

std::string translate(std::string_view french, const std::optional<std::string>& language) {
    // The comparison is exact: "EN" or "en-US" keeps the French text, as does an absent language.
    if (!language || *language != "en") {
        return std::string(french);
    }
    const TextTable& table = englishTexts();
    if (const auto found = table.find(french); found != table.end()) {
        return found->second;
    }
    return std::string(french);
}

} // namespace tirelo
