#pragma once

// Draws a laid-out tree with cairo, in points, at a device scale, to PNG, SVG or PDF bytes.
// The same tree gives the same bytes on every run.

#include <optional>
#include <string>

#include "base/result.h"
#include "toolkit/layout.h"

namespace tirelo {

enum class OutputFormat { png, svg, pdf };

struct RenderOptions {
    Size size;        // the canvas in points
    double scale = 2; // device pixels per point (PNG and rasters)
    OutputFormat format = OutputFormat::png;
    double clipCornerRadius = 0; // clip everything to a continuous rounded rect (0: no clip)
};

// The encoded file, or why cairo or the encoder failed.
Result<std::string> render(const LayoutNode& root, const RenderOptions& options);

// A drawing's pixels, straight from cairo without any encoding (the desktop's windows and the
// tests' probes use them): premultiplied ARGB32 at device scale, rows without padding.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Un-premultiplied colour at a pixel, components 0–255.
    struct Rgba {
        int r, g, b, a;
    };
    Rgba at(int x, int y) const;
};
Result<Raster> rasterize(const LayoutNode& root, const RenderOptions& options);

} // namespace tirelo
