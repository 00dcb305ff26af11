#pragma once

// Outlines of the toolkit's shapes as cairo paths, in the current user space (points).

#include <cairo.h>

#include "toolkit/geometry.h"
#include "toolkit/layout.h"

namespace tirelo {

// A rounded rectangle. Continuous corners ease in from each edge over 1.52866 × radius, where
// that much room exists (half the shorter side); otherwise, and for circular corners, quarter
// circles of radius min(radius, half the shorter side).
void appendRoundedRectangle(cairo_t* cr, const Rect& rect, double radius, RoundedCornerStyle style);

// How far from each corner along its two edges that rounded rectangle's outline leaves the
// rectangle: beyond it, the outline is the rectangle's own edge.
double roundedCornerExtent(const Rect& rect, double radius, RoundedCornerStyle style);

// The outline of `shape` filling `frame`: the rectangle, the rounded rectangle, the capsule
// (fully round ends) or the circle (radius half the shorter side, centred).
void appendShape(cairo_t* cr, const Rect& frame, const ShapeDrawing& shape);

} // namespace tirelo
