#pragma once

#include <memory>

#include <cairo.h>

#include "text_layout.h"
#include "toolkit/layout.h"

namespace tirelo {

// Draws `text` with its top-left corner at (x, y), in the current source colour (colour glyphs
// keep their own colours). Each run is drawn with its characters, so that PDF and SVG output
// keep them as text.
void drawShapedText(cairo_t* cr, double x, double y, const ShapedText& text);

// The glyphs that draw `text` in `frame`: those the layout kept, or, when it was laid out by a
// measurer without shapes, what is shown shaped again at the frame's width (a hair wider, so
// that rounding never breaks a line the measurer kept whole). Null when nothing can be shaped.
std::shared_ptr<const ShapedText> shapedForDrawing(const Rect& frame, const TextDrawing& text);

} // namespace tirelo
