#include "line_breaking.h"

#include <memory>

#include <unicode/ubrk.h>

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

} // namespace

std::vector<bool> lineBreaks(const std::u16string& paragraph) {
    return boundaries(UBRK_LINE, paragraph);
}

std::vector<bool> graphemeStarts(const std::u16string& paragraph) {
    return boundaries(UBRK_CHARACTER, paragraph);
}

} // namespace tirelo
