#include "desktop/shell_monitors.h"

#include <gtest/gtest.h>

namespace tirelo::desktop {
namespace {

// A 2x laptop panel laid out in the shell's pixels (its top bar 64 pixels high) and a 1x monitor
// on its right, as GNOME lays them out without fractional scaling.
const std::vector<ShellMonitor> laptopAndMonitor{
    {{0, 0, 2560, 1600}, {0, 64, 2560, 1536}, 2},
    {{2560, 0, 1920, 1080}, {2560, 32, 1920, 1048}, 1},
};

TEST(ShellMonitors, GdksMonitorsTakeTheShellsAreasInPoints) {
    // GDK lists them in another order, at the shell's corners and sizes, without work areas.
    std::vector<Monitor> monitors{{"Dell", {2560, 0, 1920, 1080}, {2560, 0, 1920, 1080}},
                                  {"Laptop", {0, 0, 2560, 1600}, {0, 0, 2560, 1600}}};
    applyShellMonitors(monitors, laptopAndMonitor);
    EXPECT_EQ(monitors[0].geometry, (Rect{2560, 0, 1920, 1080}));
    EXPECT_EQ(monitors[0].workArea, (Rect{2560, 32, 1920, 1048}));
    EXPECT_EQ(monitors[1].geometry, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(monitors[1].workArea, (Rect{0, 32, 1280, 768}));

    // With fractional scaling on, the shell's pixels are points already.
    std::vector<Monitor> one{{"Laptop", {0, 0, 1280, 800}, {0, 0, 1280, 800}}};
    applyShellMonitors(one, {{{0, 0, 1280, 800}, {0, 32, 1280, 768}, 1}});
    EXPECT_EQ(one[0].workArea, (Rect{0, 32, 1280, 768}));
}

TEST(ShellMonitors, CornersCrossToTheShellsPixelsAndBack) {
    struct Case {
        const char* name;
        Point points;
        Point pixels;
    };
    const Case cases[] = {
        {"on the 2x panel", {1086, 56}, {2172, 112}},
        {"on the 1x monitor", {4000, 500}, {4000, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toShellPixels(c.points, laptopAndMonitor), c.pixels);
        EXPECT_EQ(fromShellPixels(c.pixels, laptopAndMonitor), c.points);
    }
    // Without the shell's monitors, nothing changes.
    EXPECT_EQ(toShellPixels({10, 20}, {}), (Point{10, 20}));
    EXPECT_EQ(fromShellPixels({10, 20}, {}), (Point{10, 20}));
}

} // namespace
} // namespace tirelo::desktop
