#pragma once

#include <stdexcept>

#include "platform/toolkit/text_measurer.h"

namespace tirelo {

// Raised once, at first use, when the fonts cannot be found; its message says which package
// to install.
class FontsMissing : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The production measurer: Pango with a private fontconfig configuration that holds Inter
// (below 20 points) and Inter Display (from 20 points), with fallback faces behind them for the
// characters they lack; 72 dpi, no hinting, unrounded glyph positions. One shared instance per
// process; thread-safe.
const TextMeasurer& pangoTextMeasurer();

} // namespace tirelo
