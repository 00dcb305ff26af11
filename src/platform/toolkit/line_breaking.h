#pragma once

// Where a paragraph may be broken: line break opportunities (UAX #14) and grapheme cluster
// boundaries (UAX #29), from ICU.

#include <string>
#include <vector>

namespace tirelo {

// For each UTF-16 offset 0..size of `paragraph`: whether a line may start there. Hangul words are
// kept whole: a line breaks at the spaces between them.
std::vector<bool> lineBreaks(const std::u16string& paragraph);

// For each UTF-16 offset 0..size: whether a grapheme cluster starts there (0 and size
// included).
std::vector<bool> graphemeStarts(const std::u16string& paragraph);

} // namespace tirelo
