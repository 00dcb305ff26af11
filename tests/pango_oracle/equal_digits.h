#pragma once

// Digits that all take one advance, for monospacedDigit().
//
// A face's tabular figures (`tnum`) are meant to share one width, but not every face keeps the
// promise: Inter Display's differ by up to a sixth of an em, and a few of Inter's by a few
// units. Each ASCII digit is therefore laid out as a box as wide as the face's widest tabular
// figure, with that digit's tabular glyph drawn centred in it. Pango measures, wraps and cuts
// the boxes like any character, so the advance is exact wherever the digit falls in a line.

#include <string_view>

#include <pango/pangocairo.h>

namespace tirelo {

// Sets the attributes of `layout` (whose font description is set, and whose text will be
// `text`): tabular figures, and every ASCII digit of `text` in an equal box.
void setEqualDigits(PangoContext* context, PangoLayout* layout, std::string_view text);

// Pango gives the "…" that replaces a cut text the attributes of the first character it hides;
// when that is a digit, the "…" would be measured and drawn as a digit's box. Call after the
// layout's text and settings are final: takes the boxes off its ellipses.
void keepEllipsesPlain(PangoLayout* layout);

// Makes layouts of `context` draw the digits' boxes. Call once, before any drawing.
void drawEqualDigitsWith(PangoContext* context);

} // namespace tirelo
