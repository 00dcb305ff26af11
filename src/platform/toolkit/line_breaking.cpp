#include "line_breaking.h"

#include <memory>

#include <unicode/ubrk.h>

namespace tirelo {

namespace {

struct BreakIteratorDeleter {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

std::vector<bool> boundaries(UBreakIteratorType type, const std::u16string& text) {
    std::vector<bool> found(text.size() + 1, false);
    found.front() = true;
    found.back() = true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakIteratorDeleter> iterator(
        ubrk_open(type, "", text.data(), static_cast<int32_t>(text.size()), &status));
    if (U_FAILURE(status)) {
        return found;
    }
    for (int32_t at = ubrk_first(iterator.get()); at != UBRK_DONE; at = ubrk_next(iterator.get())) {
        found[static_cast<std::size_t>(at)] = true;
    }
    return found;
}

} // namespace

BreakPoints breakPoints(const std::u16string& paragraph) {
    return {boundaries(UBRK_LINE, paragraph), boundaries(UBRK_CHARACTER, paragraph)};
}

} // namespace tirelo
