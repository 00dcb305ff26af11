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
        {"𝄞 \u00a0end", "𝄞 \u00a0end"},       // nor four-byte ones, nor U+00A0
        {"csi\u009b2J", "csi\\u009b2J"},      // a C1 control, which terminals also obey
        {"next\u0085line", "next\\u0085line"},
        // Bytes that are not UTF-8, each as itself: a stray continuation, a lead byte cut short
        // at the end or before ASCII, an overlong form, a surrogate, beyond U+10FFFF.
        {"a\x80"
         "b",
         "a\\x80b"},
        {"caf\xc3", "caf\\xc3"},
        {"\xe2\x82x", "\\xe2\\x82x"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(oneLine(c.text), c.line);
    }
}

} // namespace
} // namespace tirelo
