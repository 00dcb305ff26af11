/*
 * Converts between points and the shell's pixels, monitor by monitor. The two systems share each
 * monitor's top-left corner and differ beyond it by the monitor's scale, so a conversion first
 * finds the monitor and then scales the offset from its corner. With no shell monitors, everything
 * is left as given.
 */
#include "desktop/shell_monitors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tirelo::desktop {
namespace {

// The area of `monitor` in points: from its corner, its size divided by its scale.
Rect inPoints(const ShellMonitor& monitor, const Rect& pixels) {
    const double scale = monitor.scale;
    return {monitor.area.x + (pixels.x - monitor.area.x) / scale,
            monitor.area.y + (pixels.y - monitor.area.y) / scale, pixels.width / scale,
            pixels.height / scale};
}

double distanceTo(Point point, const Rect& rect) {
    // Zero on an axis where the point lies within the rectangle: for a 100 by 100 box at the
    // origin, (130, 140) gives 30 and 40, so a distance of 50.
    const double dx = std::max({rect.x - point.x, 0.0, point.x - (rect.x + rect.width)});
    const double dy = std::max({rect.y - point.y, 0.0, point.y - (rect.y + rect.height)});
    return std::hypot(dx, dy);
}

// The monitor whose area (as `area` gives it) holds `point`, or else the nearest.
template <typename Area>
const ShellMonitor* monitorAt(Point point, const std::vector<ShellMonitor>& shell, Area area) {
    const ShellMonitor* nearest = nullptr;
    double shortest = std::numeric_limits<double>::infinity();
    for (const ShellMonitor& monitor : shell) {
        const double distance = distanceTo(point, area(monitor));
        if (distance < shortest) {
            shortest = distance;
            nearest = &monitor;
        }
    }
    return nearest;
}

} // namespace

void applyShellMonitors(std::vector<Monitor>& monitors, const std::vector<ShellMonitor>& shell) {
    for (Monitor& monitor : monitors) {
        const Point corner{monitor.geometry.x, monitor.geometry.y};
        // Zero-size areas compare corner with corner, because sizes in points and in pixels need
        // not match.
        const ShellMonitor* own = monitorAt(corner, shell, [](const ShellMonitor& m) {
            return Rect{m.area.x, m.area.y, 0, 0};
        });
        if (own != nullptr) {
            monitor.geometry = inPoints(*own, own->area);
            monitor.workArea = inPoints(*own, own->workArea);
        }
    }
}

Point toShellPixels(Point corner, const std::vector<ShellMonitor>& shell) {
    // Matches in points. A 3840 pixel wide monitor at x = 0 and scale 2 covers points 0 to 1920,
    // which leaves a gap before a neighbour at 3840; there the nearest monitor is taken.
    const ShellMonitor* monitor =
        monitorAt(corner, shell, [](const ShellMonitor& m) { return inPoints(m, m.area); });
    if (monitor == nullptr) {
        return corner;
    }
    return {monitor->area.x + (corner.x - monitor->area.x) * monitor->scale,
            monitor->area.y + (corner.y - monitor->area.y) * monitor->scale};
}

Point fromShellPixels(Point corner, const std::vector<ShellMonitor>& shell) {
    // Matches in pixels, the unit of the incoming corner: at scale 2 from x = 1920, pixel 2120
    // becomes point 2020.
    const ShellMonitor* monitor =
        monitorAt(corner, shell, [](const ShellMonitor& m) { return m.area; });
    if (monitor == nullptr) {
        return corner;
    }
    return {monitor->area.x + (corner.x - monitor->area.x) / monitor->scale,
            monitor->area.y + (corner.y - monitor->area.y) / monitor->scale};
}

} // namespace tirelo::desktop
