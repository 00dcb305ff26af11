#pragma once

// The sources that shapes and texts are filled with: plain colours and gradients.

#include <cairo.h>

#include "toolkit/geometry.h"
#include "toolkit/layout.h"

namespace tirelo {

void setColor(cairo_t* cr, const Color& color);

// Sets the source for a fill of `frame`. Gives false when nothing is to be drawn.
bool setFill(cairo_t* cr, const Rect& frame, const ShapeStyle& style);

} // namespace tirelo
