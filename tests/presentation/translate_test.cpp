/*
 * Pins the French-to-English table and the rule for using it. The first test compares the whole
 * table; the second calls translate with various languages and texts. Whatever the lookup does not
 * match exactly comes back as the French text, so there is no error result to handle.
 */
#include "presentation/translate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tirelo {
namespace {

// Both constants are table keys, so they must match the table byte for byte, accent included.
const std::string safeToSpend = "Reste \u00e0 vivre";
const std::string openTirelo = "Ouvre Tirelo et relie un compte pour remplir ce widget.";

TEST(EnglishTexts, HoldsExactlyTheSixPairs) {
    const TextTable& table = englishTexts();
    const TextTable expected{
        {"Reste \u00e0 vivre", "Safe to spend"},
        {"Budget du mois", "This month's budget"},
        {"\u00c0 venir", "Upcoming"},
        {"Adopte un plan dans Tirelo pour le suivre ici.",
         "Adopt a plan in Tirelo to track it here."},
        {"Rien de pr\u00e9vu dans les deux semaines.", "Nothing planned in the next two weeks."},
        {"Ouvre Tirelo et relie un compte pour remplir ce widget.",
         "Open Tirelo and link an account to fill this widget."},
    };
    // Whole-table equality means that adding, dropping or rewording a pair has to be repeated
    // here.
    EXPECT_EQ(table, expected);
}

TEST(Translate, FollowsTheLanguageExactly) {
    struct Case {
        const char* name;
        std::optional<std::string> language;
        std::string french;
        std::string expected;
    };
    // Just the exact string "en" translates; case, region and trailing spaces are not normalised.
    // Neither are the texts: "a" followed by U+0300 looks like U+00E0 but is a different byte
    // sequence, so that title misses its key and is returned unchanged.
    const Case cases[] = {
        {"absent", std::nullopt, safeToSpend, safeToSpend},
        {"en, title", "en", safeToSpend, "Safe to spend"},
        {"en, message", "en", openTirelo, "Open Tirelo and link an account to fill this widget."},
        {"en, upcoming", "en", "\u00c0 venir", "Upcoming"},
        {"en, empty list", "en", "Rien de pr\u00e9vu dans les deux semaines.",
         "Nothing planned in the next two weeks."},
        {"upper case EN", "EN", safeToSpend, safeToSpend},
        {"regional en-GB", "en-GB", safeToSpend, safeToSpend},
        {"en and a space", "en ", safeToSpend, safeToSpend},
        {"fr", "fr", "Budget du mois", "Budget du mois"},
        {"empty language", "", "Budget du mois", "Budget du mois"},
        {"en, not a key", "en", "1 240 \u20ac", "1 240 \u20ac"},
        {"en, decomposed accent is another text", "en", "Reste a\u0300 vivre",
         "Reste a\u0300 vivre"},
        {"en, key with a trailing space", "en", "Budget du mois ", "Budget du mois "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translate(c.french, c.language), c.expected);
    }
}

} // namespace
} // namespace tirelo
