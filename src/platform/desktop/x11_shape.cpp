/*
 * Cuts a window to its picture by sending the X server a list of rectangles, one for each
 * horizontal run of sufficiently opaque pixels, as the window's bounding shape. Each call replaces
 * the previous shape, so it has to be repeated when the picture changes, and removing it gives the
 * window its full rectangle back.
 */
#include "x11_shape.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tirelo::desktop {

void shapeToOpaquePixels(GdkWindow* window, cairo_surface_t* picture) {
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    // A picture drawn at a lower scale than the window's is shown enlarged: so is its shape.
    double pictureScale = 1;
    cairo_surface_get_device_scale(picture, &pictureScale, nullptr);
    const double ratio = gdk_window_get_scale_factor(window) / pictureScale;
    // Edges are rounded, not sizes, so that neighbours meet without gaps: at ratio 1.5, row 0
    // covers 0 to 2 and row 1 covers 2 to 3.
    auto device = [ratio](int at) { return static_cast<int>(std::lround(at * ratio)); };
    // One rectangle per run of opaque pixels on each row.
    std::vector<XRectangle> runs;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
        int start = -1;
        // Goes one step past the last pixel, which counts as not opaque, to close a run that
        // reaches the right edge.
        for (int x = 0; x <= width; ++x) {
            const bool opaque = x < width && (row[x] >> 24) >= 128;
            if (opaque && start < 0) {
                start = x;
            } else if (!opaque && start >= 0) {
                runs.push_back({static_cast<short>(device(start)), static_cast<short>(device(y)),
                                static_cast<unsigned short>(device(x) - device(start)),
                                static_cast<unsigned short>(device(y + 1) - device(y))});
                start = -1;
            }
        }
    }
    // Without any run, the empty list leaves the window no visible area.
    XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0,
                            0, runs.data(), static_cast<int>(runs.size()), ShapeSet, Unsorted);
}

void removeShape(GdkWindow* window) {
    XShapeCombineMask(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0, 0,
                      None, ShapeSet);
}

} // namespace tirelo::desktop
