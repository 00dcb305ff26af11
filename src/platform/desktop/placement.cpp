/*
 * Computes widget corners and converts them to and from the settings file. readPlaces gives
 * corners relative to a monitor; arrange adds that monitor's origin and falls back to
 * defaultPlaces, and both pass their corners through moveInside. Display points and
 * monitor-relative points share the type Point, so a caller must subtract the monitor's geometry
 * origin from a display corner before writePlace. Vectors run in parallel: index i means the same
 * widget in the sizes, the remembered places and the results.
 */
#include "desktop/placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tirelo::desktop {
namespace {

constexpr const char* fileComment =
    " Where tirelo-widgets shows each widget: the monitor (its connector's name, or make and\n"
    " model) and the top-left corner in points from that monitor's top-left corner. Written\n"
    " when a widget is dragged; a widget without a group here goes to its default place.";

// Farther than any monitor reaches: anything beyond is not a place.
constexpr double farthest = 1e6;

// The top-left corners of `sizes` in rows from `left`, a row ending before it would be wider
// than `rowWidth` (each row holds at least one widget), and the block's width and height.
struct Block {
    std::vector<Point> corners;
    double width = 0;
    double height = 0;
};

Block rows(const std::vector<Size>& sizes, double rowWidth) {
    Block block;
    Point cursor{0, 0};
    double rowHeight = 0;
    for (const Size& size : sizes) {
        // With widths 100, 100 and 224 in a row of 224, the second widget starts at 124 and ends
        // at exactly 224, so it stays; the third would start at 248 and opens a new row. The test
        // for x above 0 lets a widget wider than the row still take its place there.
        if (cursor.x > 0 && cursor.x + size.width > rowWidth) {
            cursor = {0, cursor.y + rowHeight + widgetSpacing};
            rowHeight = 0;
        }
        block.corners.push_back(cursor);
        block.width = std::max(block.width, cursor.x + size.width);
        rowHeight = std::max(rowHeight, size.height);
        // Uses the current row's height so far, so the last row counts although no wrap follows
        // it.
        block.height = std::max(block.height, cursor.y + rowHeight);
        cursor.x += size.width + widgetSpacing;
    }
    return block;
}

std::optional<double> number(const SettingsFile& settings, const std::string& group,
                             const char* key) {
    const std::optional<std::string> text = settings.value(group, key);
    if (!text) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value);
    // from_chars reads a point as the decimal sign in every locale, but also accepts "inf" and
    // "nan", hence the finite test. Text left over, as in "12px", makes the value bad.
    if (error != std::errc{} || at != end || !std::isfinite(value) || std::abs(value) > farthest) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::vector<Point> defaultPlaces(const std::vector<Size>& sizes, const Rect& workArea) {
    double widest = 0;
    for (const Size& size : sizes) {
        widest = std::max(widest, size.width);
    }
    // One spacing is kept free at each of the two opposite edges; the gaps between widgets are
    // already in the block's own width and height.
    const double roomX = workArea.width - 2 * widgetSpacing;
    const double roomY = workArea.height - 2 * widgetSpacing;
    // The usual block, else one row (one column would be no narrower than the block, only
    // taller): the first that fits, else the one that overflows least.
    Block chosen;
    double leastOverflow = std::numeric_limits<double>::infinity();
    for (const double rowWidth : {widest, std::numeric_limits<double>::infinity()}) {
        Block block = rows(sizes, rowWidth);
        const double overflow =
            std::max(0.0, block.width - roomX) + std::max(0.0, block.height - roomY);
        // The first block always wins against infinity, so chosen has one corner for each size.
        // The strict comparison keeps the usual block when one row overflows just as much.
        if (overflow < leastOverflow) {
            leastOverflow = overflow;
            chosen = std::move(block);
        }
        if (overflow == 0) {
            break;
        }
    }
    // In a work area from 0 to 1920, a block 224 wide starts at 1672 and ends at 1896, 24 from the
    // edge. The block is set to the right as a whole; its rows still fill from the left.
    const Point origin{workArea.x + workArea.width - widgetSpacing - chosen.width,
                       workArea.y + widgetSpacing};
    std::vector<Point> places;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        places.push_back(moveInside(
            {origin.x + chosen.corners[i].x, origin.y + chosen.corners[i].y}, sizes[i], workArea));
    }
    return places;
}

Point moveInside(Point corner, Size size, const Rect& area) {
    auto along = [](double at, double length, double start, double room) {
        // The start is applied last, so it wins when the widget is too large. In a room of 1920
        // from 0, a widget of 100 at 1900 moves to 1820; one of 2000 would go to -80 and is put at
        // 0.
        return std::max(start, std::min(at, start + room - length));
    };
    return {along(corner.x, size.width, area.x, area.width),
            along(corner.y, size.height, area.y, area.height)};
}

std::size_t monitorUnder(Point corner, Size size, const std::vector<Monitor>& monitors) {
    // The overlap's area; off every monitor, the nearest one (the gap counts against it).
    auto score = [&](const Rect& m) {
        const double width =
            std::min(corner.x + size.width, m.x + m.width) - std::max(corner.x, m.x);
        const double height =
            std::min(corner.y + size.height, m.y + m.height) - std::max(corner.y, m.y);
        // An overlap scores above 0. Otherwise only the negative sides, the gaps, add up: a widget
        // 50 points to the right of a monitor and level with it scores -50, and a nearer monitor
        // scores higher.
        return width > 0 && height > 0 ? width * height
                                       : std::min(width, 0.0) + std::min(height, 0.0);
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < monitors.size(); ++i) {
        // Strictly greater, so equal scores keep the earlier monitor. An empty list would also
        // give 0, which is then no valid index.
        if (score(monitors[i].geometry) > score(monitors[best].geometry)) {
            best = i;
        }
    }
    return best;
}

std::vector<Placement> arrange(const std::vector<Size>& sizes,
                               const std::vector<std::optional<Place>>& remembered,
                               const std::vector<Monitor>& monitors, std::size_t primary) {
    // Computed for all widgets, also those with a remembered place, so that dragging one widget
    // does not shift the default places of the others.
    const std::vector<Point> defaults = defaultPlaces(sizes, monitors[primary].workArea);
    std::vector<Placement> placements;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Placement placement{primary, defaults[i]};
        if (remembered[i]) {
            // A place written before monitors were kept is on the primary monitor.
            const auto on =
                remembered[i]->monitor.empty()
                    ? monitors.begin() + static_cast<std::ptrdiff_t>(primary)
                    : std::find_if(monitors.begin(), monitors.end(), [&](const Monitor& m) {
                          return m.id == remembered[i]->monitor;
                      });
            // When the remembered monitor is absent, the default place stands. The remembered
            // place itself is not changed, so it applies again in a later call that has the
            // monitor.
            if (on != monitors.end()) {
                const Point corner{on->geometry.x + remembered[i]->corner.x,
                                   on->geometry.y + remembered[i]->corner.y};
                placement = {static_cast<std::size_t>(on - monitors.begin()),
                             moveInside(corner, sizes[i], on->workArea)};
            }
        }
        placements.push_back(placement);
    }
    return placements;
}

PlacesRead readPlaces(const SettingsFile& settings, const std::vector<std::string>& ids) {
    PlacesRead read;
    for (const std::string& id : ids) {
        const std::vector<std::string> groups = settings.groups();
        // A widget without a group was simply never placed, which is no problem to report, unlike
        // a group with bad values.
        if (std::find(groups.begin(), groups.end(), id) == groups.end()) {
            continue;
        }
        const std::optional<std::string> monitor = settings.value(id, "monitor");
        const std::optional<double> x = number(settings, id, "x");
        const std::optional<double> y = number(settings, id, "y");
        if (!x || !y) {
            // One problem per group: when both values are bad, x is the one named.
            read.problems.push_back("[" + id + "] " + (x ? "y" : "x") +
                                    ": missing or not a number within a million points");
            continue;
        }
        // A missing monitor becomes an empty name, which arrange takes as the primary monitor.
        read.places[id] = {monitor.value_or(""), {*x, *y}};
    }
    return read;
}

void writePlace(SettingsFile& settings, const std::string& id, const Place& place) {
    settings.set(id, "monitor", place.monitor);
    // Rounded to whole points, halves away from zero: 12.5 is kept as 13. The text is then plain
    // digits that number() reads back.
    settings.set(id, "x", std::to_string(std::lround(place.corner.x)));
    settings.set(id, "y", std::to_string(std::lround(place.corner.y)));
    settings.setDefaultComment(fileComment);
}

} // namespace tirelo::desktop
