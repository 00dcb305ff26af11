#pragma once

// Where the widgets sit: each on a monitor, at the place the user dragged it to (kept in the
// settings file with the monitor's identity) or else at its default place, and always inside its
// monitor's work area when it fits there.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/settings_file.h"
#include "toolkit/geometry.h"

namespace tirelo::desktop {

// Distance between the widgets and from the work area's edges, in points.
inline constexpr double widgetSpacing = 24;

// One monitor: its identity (the connector's name, or else make and model), its whole area and
// the part of it that panels leave free, in the display's points.
struct Monitor {
    std::string id;
    Rect geometry;
    Rect workArea;
};

// A widget's place: its monitor's identity, and its top-left corner in points from that
// monitor's top-left corner.
struct Place {
    std::string monitor;
    Point corner;
    bool operator==(const Place&) const = default;
};

// Default places (top-left corners) in the top-right corner of `workArea`, `widgetSpacing` from
// its edges and from each other: widgets fill rows from the left, each row as wide as the widest
// widget (so two small widgets sit side by side above a medium one), rows going down. When that
// block does not fit the work area, one row; when neither fits, the one that overflows least,
// each widget then moved inside the work area.
std::vector<Point> defaultPlaces(const std::vector<Size>& sizes, const Rect& workArea);

// `corner` moved the least for a widget of `size` to lie inside `area` (or to start at its
// top-left corner, on a side where it is too large).
Point moveInside(Point corner, Size size, const Rect& area);

// Where each widget goes: its remembered place when its monitor is there (moved inside the
// work area), else its default place on monitors[primary]. The corners are in the display's
// points. `monitors` is never empty.
struct Placement {
    std::size_t monitor = 0;
    Point corner;
};
std::vector<Placement> arrange(const std::vector<Size>& sizes,
                               const std::vector<std::optional<Place>>& remembered,
                               const std::vector<Monitor>& monitors, std::size_t primary);

// The monitor a widget at `corner` (display points) mostly lies on.
std::size_t monitorUnder(Point corner, Size size, const std::vector<Monitor>& monitors);

// The places kept in the settings file: one group per widget id with `monitor`, `x` and `y`.
// A group with a missing or bad value gives no place, and a problem naming it.
struct PlacesRead {
    std::map<std::string, Place> places;
    std::vector<std::string> problems;
};
PlacesRead readPlaces(const SettingsFile& settings, const std::vector<std::string>& ids);
void writePlace(SettingsFile& settings, const std::string& id, const Place& place);

} // namespace tirelo::desktop
