#pragma once

#include <cairo.h>

#include "text_layout.h"

namespace tirelo {

// Draws `text` with its top-left corner at (x, y), in the current source colour (colour glyphs
// keep their own colours). Each run is drawn with its characters, so that PDF and SVG output
// keep them as text.
void drawShapedText(cairo_t* cr, double x, double y, const ShapedText& text);

} // namespace tirelo
