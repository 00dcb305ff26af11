#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "toolkit/font.h"
#include "toolkit/geometry.h"

namespace tirelo {

// What a text looks like, independent of the room it gets.
struct StyledText {
    std::string_view string;
    double fontSize = 17;
    Font::Weight weight = Font::Weight::regular;
    bool monospacedDigit = false;
};

// Opaque, measurer-specific result that the renderer draws without measuring again
// (the text engine's shaped lines in production; null from fake measurers).
struct ShapedText;

// One text laid out in a box.
struct TextBox {
    Size size;              // widest shown line × shown lines × line height
    int lineCount = 0;      // lines shown
    bool truncated = false; // the last shown line ends with an ellipsis
    std::string shown;      // what is drawn, with its ellipsis when cut
    double baseline = 0;    // first baseline, from the top of the box
    std::shared_ptr<const ShapedText> shaped;
    // Why nothing was measured when the text's font cannot be read (Code::fonts): a
    // drawing of it fails.
    std::optional<Failure> failure;
};

// Measures texts. Implementations are thread-safe: layouts may run on several threads at once.
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;

    // Lays `styledText` out wrapped at `width` (nullopt or infinity: no wrapping, each paragraph on
    // one line), showing at most `maxLines` lines (nullopt: all). A text that needs more lines,
    // or a single line wider than `width`, is cut with "…" at the end of its last shown line.
    // With maxLines == 1 the text is one paragraph: a newline does not start a new line.
    virtual TextBox measure(const StyledText& styledText, std::optional<double> width,
                            std::optional<int> maxLines) const = 0;

    // Height of one line at this size and weight (ascender + descender, no extra gap).
    virtual double lineHeight(const StyledText& styledText) const = 0;
};

} // namespace tirelo
