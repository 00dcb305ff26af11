#pragma once

// Where the GNOME Shell extension's pixels meet the widgets' points. The shell lays its monitors
// out in its own pixels: one a point with fractional scaling on, else as many a point as the
// monitor's scale, each monitor from its own top-left corner. GDK on Wayland gives each monitor
// at that corner with its size in those pixels, and no work area.

#include <vector>

#include "desktop/placement.h"

namespace tirelo::desktop {

// One of the shell's monitors.
struct ShellMonitor {
    Rect area;     // in the shell's pixels
    Rect workArea; // in the shell's pixels
    double scale;  // pixels a point
};

// GDK's `monitors` with their areas and work areas in points, each from the corner of the
// shell's monitor nearest to it (GDK and the shell may list them in different orders).
void applyShellMonitors(std::vector<Monitor>& monitors, const std::vector<ShellMonitor>& shell);

// A corner in points, on monitors as applyShellMonitors gives them, in the shell's pixels; and
// back. On the monitor it lies on, else the nearest.
Point toShellPixels(Point corner, const std::vector<ShellMonitor>& shell);
Point fromShellPixels(Point corner, const std::vector<ShellMonitor>& shell);

} // namespace tirelo::desktop
