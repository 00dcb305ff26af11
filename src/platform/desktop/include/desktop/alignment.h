#pragma once

// Where a dragged widget lands: inside the work area of its monitor, lined up exactly with
// another widget or the work area's margin it is near, and never over another widget.

#include <vector>

#include "toolkit/geometry.h"

namespace tirelo::desktop {

// How close, in points, an edge must come to a line for the widget to snap to it.
inline constexpr double snapDistance = 8;

// The top-left corner where a widget dropped at `dropped` goes, given the work area of its
// monitor and the frames of the other widgets (all in the same coordinates, in points).
//
// A frame dropped partly outside the work area is first moved inside it, the least it can be
// (to its start when it is larger), so that the whole widget stays on its monitor. Then on each
// axis, an edge of the dropped frame within `snapDistance` of one of these lines moves
// onto it (the nearest line wins): the work area's edges less the `widgetSpacing` margin; the
// same edge of another widget (lined up with it); the facing edge of another widget (touching
// it); and that edge `widgetSpacing` away (beside it with the default gap). When the frame then
// overlaps another widget it moves to the nearest place that overlaps none and lies in the
// work area, among the places lined up with the widgets and the margins; when there is none it
// stays where it snapped.
Point alignDrop(const Rect& dropped, const Rect& workArea, const std::vector<Rect>& others);

} // namespace tirelo::desktop
