#pragma once

#include "toolkit/fonts_missing.h"
#include "toolkit/text_measurer.h"

namespace tirelo {

// The production measurer: Pango with a private fontconfig configuration that holds Inter
// (below 20 points) and Inter Display (from 20 points), with fallback faces behind them for the
// characters they lack; 72 dpi, no hinting, unrounded glyph positions. One shared instance per
// process; thread-safe.
const TextMeasurer& pangoTextMeasurer();

} // namespace tirelo
