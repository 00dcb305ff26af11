#include "line_breaking.h"

#include <memory>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace tirelo {

namespace {

struct BreakIteratorDeleter {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorDeleter>;

// One iterator of each kind per thread, opened on first use and then given each paragraph in
// turn: opening one builds it from its rules, which costs far more than breaking a short text
// (a fifth of a widget's layout time when each paragraph opened its own).
UBreakIterator* iteratorOf(UBreakIteratorType type) {
    thread_local BreakIterator line;
    thread_local BreakIterator grapheme;
    BreakIterator& iterator = type == UBRK_LINE ? line : grapheme;
    if (iterator == nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(ubrk_open(type, "", nullptr, 0, &status));
        if (U_FAILURE(status)) {
            iterator.reset();
        }
    }
    return iterator.get();
}

std::vector<bool> boundaries(UBreakIteratorType type, const std::u16string& text) {
    std::vector<bool> found(text.size() + 1, false);
    found.front() = true;
    found.back() = true;
    UBreakIterator* iterator = iteratorOf(type);
    if (iterator == nullptr) {
        return found;
    }
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return found;
    }
    for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
        found[static_cast<std::size_t>(at)] = true;
    }
    return found;
}

bool isHangul(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
    case U_LB_H2:
    case U_LB_H3:
    case U_LB_JL:
    case U_LB_JV:
    case U_LB_JT:
        return true;
    default:
        return false;
    }
}

// Letters and figures that a Hangul word holds together with ("3월", "SNS에서").
bool joinsHangulWord(UChar32 c) {
    const auto lineBreak = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
    return isHangul(c) || lineBreak == U_LB_ALPHABETIC || lineBreak == U_LB_NUMERIC;
}

// Korean is broken between words, not between syllables (Hangul word priority, as the
// platform's standard line breaking does, and CSS's keep-all for Hangul): no break between two
// characters of a word that holds Hangul.
void keepHangulWords(const std::u16string& text, std::vector<bool>& breaks) {
    for (std::size_t at = 1; at < text.size(); ++at) {
        // Hangul is from U+1100 on: a break between two characters before it stays.
        if (!breaks[at] || (text[at - 1] < 0x1100 && text[at] < 0x1100)) {
            continue;
        }
        UChar32 before = 0;
        UChar32 after = 0;
        auto back = static_cast<int32_t>(at);
        auto forward = static_cast<int32_t>(at);
        U16_PREV(text.data(), 0, back, before);
        U16_NEXT(text.data(), forward, static_cast<int32_t>(text.size()), after);
        if ((isHangul(before) || isHangul(after)) && joinsHangulWord(before) &&
            joinsHangulWord(after)) {
            breaks[at] = false;
        }
    }
}

} // namespace

std::vector<bool> lineBreaks(const std::u16string& paragraph) {
    std::vector<bool> breaks = boundaries(UBRK_LINE, paragraph);
    keepHangulWords(paragraph, breaks);
    return breaks;
}

std::vector<bool> graphemeStarts(const std::u16string& paragraph) {
    return boundaries(UBRK_CHARACTER, paragraph);
}

} // namespace tirelo
