#pragma once

// Where a paragraph may be broken: line break opportunities (UAX #14) and grapheme cluster
// boundaries (UAX #29), from ICU.

#include <string>
#include <vector>

namespace tirelo {

struct BreakPoints {
    // For each UTF-16 offset 0..size: whether a line may start there.
    std::vector<bool> line;
    // Whether a grapheme cluster starts there (offset 0 and size included).
    std::vector<bool> grapheme;
};

BreakPoints breakPoints(const std::u16string& paragraph);

} // namespace tirelo
