#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"

namespace tirelo {
namespace {

TEST(OneLine, EscapesEveryControlCharacterAndKeepsTheRest) {
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"out/budget.png", "out/budget.png"},
        {"one\ntwo", "one\\ntwo"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"del\x7f", "del\\x7f"},
        {"À venir − 12 €", "À venir − 12 €"}, // UTF-8 bytes are not control characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oneLine(c.text), c.line);
    }
}

} // namespace
} // namespace tirelo
