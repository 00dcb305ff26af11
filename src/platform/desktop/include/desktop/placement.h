#pragma once

// Where the widgets sit: the default places in a corner of the work area, and the positions the
// user chose by dragging, kept in a small settings file that people may also edit.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/geometry.h"

namespace tirelo::desktop {

// Distance between the widgets and from the work area's edges, in points.
inline constexpr double widgetSpacing = 24;

// Default places (top-left corners) in the top-right corner of `workArea`, `widgetSpacing` from
// its edges and from each other: widgets fill rows from the left, each row as wide as the widest
// widget (so two small widgets sit side by side above a medium one), rows going down.
std::vector<Point> defaultPlaces(const std::vector<Size>& sizes, const Rect& workArea);

// The top-left corner of each widget, by widget id.
using Positions = std::map<std::string, Point>;

struct PositionsRead {
    Positions positions;
    std::optional<std::string> problem; // why the file was not used (a missing file is none)
};

// Reads the positions file. A missing file gives no positions and no problem; an unreadable or
// malformed one gives no positions and the reason.
PositionsRead readPositions(const std::filesystem::path& file);

// Writes `positions` into the file atomically, making its folder. Returns the problem, if any.
std::optional<std::string> writePositions(const std::filesystem::path& file,
                                          const Positions& positions);

// True when a widget of `size` at `place` shows at least a quarter of itself on one of
// `monitors`: a place remembered on a monitor that is gone is not.
bool placeIsVisible(Point place, Size size, const std::vector<Rect>& monitors);

} // namespace tirelo::desktop
