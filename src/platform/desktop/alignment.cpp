#include "desktop/alignment.h"

#include <cmath>
#include <limits>

#include "desktop/placement.h"

namespace tirelo::desktop {
namespace {

// One axis of a frame: where it starts and how long it is.
struct Span {
    double start = 0;
    double length = 0;
    double end() const { return start + length; }
};

Span horizontal(const Rect& r) {
    return {r.x, r.width};
}
Span vertical(const Rect& r) {
    return {r.y, r.height};
}

// The snapped start of `span` on one axis, or its own start when no line is near.
double snap(Span span, Span area, const std::vector<Span>& others) {
    double best = 0;
    double bestDistance = snapDistance + 1e-9;
    auto consider = [&](double delta) {
        if (std::abs(delta) < bestDistance) {
            bestDistance = std::abs(delta);
            best = delta;
        }
    };
    consider(area.start + widgetSpacing - span.start);
    consider(area.end() - widgetSpacing - span.end());
    for (const Span& other : others) {
        consider(other.start - span.start);                 // lined up
        consider(other.end() - span.end());                 // lined up
        consider(other.end() - span.start);                 // touching
        consider(other.start - span.end());                 // touching
        consider(other.end() + widgetSpacing - span.start); // beside, with the gap
        consider(other.start - widgetSpacing - span.end()); // beside, with the gap
    }
    return span.start + best;
}

// The starts on one axis where a span of `length` lines up with the margins or a widget.
std::vector<double> linedUpStarts(double own, double length, Span area,
                                  const std::vector<Span>& others) {
    std::vector<double> starts{own, area.start + widgetSpacing,
                               area.end() - widgetSpacing - length};
    for (const Span& other : others) {
        starts.insert(starts.end(), {other.start, other.end() - length, other.end() + widgetSpacing,
                                     other.start - widgetSpacing - length});
    }
    return starts;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

bool overlapsAny(const Rect& frame, const std::vector<Rect>& others) {
    for (const Rect& other : others) {
        if (overlaps(frame, other)) {
            return true;
        }
    }
    return false;
}

bool inside(const Rect& frame, const Rect& area) {
    return frame.x >= area.x && frame.y >= area.y && frame.x + frame.width <= area.x + area.width &&
           frame.y + frame.height <= area.y + area.height;
}

} // namespace

Point alignDrop(const Rect& droppedAt, const Rect& workArea, const std::vector<Rect>& others) {
    std::vector<Span> columns;
    std::vector<Span> rows;
    for (const Rect& other : others) {
        columns.push_back(horizontal(other));
        rows.push_back(vertical(other));
    }
    // The whole widget stays in the work area, however little of it was on it when dropped.
    const Size size{droppedAt.width, droppedAt.height};
    const Point moved = moveInside({droppedAt.x, droppedAt.y}, size, workArea);
    const Rect dropped{moved.x, moved.y, size.width, size.height};
    const Point snapped = moveInside({snap(horizontal(dropped), horizontal(workArea), columns),
                                      snap(vertical(dropped), vertical(workArea), rows)},
                                     size, workArea);
    const Rect frame{snapped.x, snapped.y, dropped.width, dropped.height};
    if (!overlapsAny(frame, others)) {
        return snapped;
    }
    Point nearest = snapped;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (double x : linedUpStarts(snapped.x, dropped.width, horizontal(workArea), columns)) {
        for (double y : linedUpStarts(snapped.y, dropped.height, vertical(workArea), rows)) {
            const Rect place{x, y, dropped.width, dropped.height};
            const double distance = std::hypot(x - snapped.x, y - snapped.y);
            if (distance < nearestDistance && inside(place, workArea) &&
                !overlapsAny(place, others)) {
                nearest = {x, y};
                nearestDistance = distance;
            }
        }
    }
    return nearest;
}

} // namespace tirelo::desktop
