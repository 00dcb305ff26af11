#pragma once

#include "base/result.h"
#include "toolkit/text_measurer.h"

namespace tirelo {

// The production measurer: HarfBuzz shaping with the fonts' own OpenType metrics, faces opened
// from their files (Inter below 20 points, Inter Display from 20 points, fallback faces by
// coverage behind them), ICU for bidi, line and grapheme breaks. No hinting, unrounded glyph
// positions, points as units. One shared instance per process; thread-safe. Inter's files must be
// there: ask fontsAvailable() before the first text.
const TextMeasurer& textMeasurer();

// Checks that Inter's files (each weight, text and display cuts) can be read: each is opened and
// let go, and opened again when a text first needs it. Fails, when one is missing, with a reason
// that names it and the packages to install; no text can be measured or drawn then.
Status fontsAvailable();

} // namespace tirelo
