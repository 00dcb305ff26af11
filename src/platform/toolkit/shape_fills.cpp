#include "shape_fills.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "cairo_handles.h"

namespace tirelo {
namespace {

void addStops(cairo_pattern_t* pattern, const Gradient& gradient) {
    const std::size_t count = gradient.colors.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double offset =
            count == 1 ? 0 : static_cast<double>(i) / static_cast<double>(count - 1);
        const Color& c = gradient.colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.red, c.green, c.blue, c.alpha);
    }
}

Point unitPointIn(const Rect& frame, UnitPoint point) {
    return {frame.x + point.x * frame.width, frame.y + point.y * frame.height};
}

// pixman computes a radial gradient pixel by pixel in floating point: on a raster, the widgets'
// halo is the costliest fill of all (about 1 ms of a 3 ms widget). A gradient is smooth at the
// pixel scale, so on rasters drawn at two pixels per point or more it is computed on a grid half
// as fine in each direction, over the part of `frame` that can show, and drawn from that grid
// with bilinear sampling. Gives false when it does not apply.
bool setCoarseSource(cairo_t* cr, const Rect& frame, cairo_pattern_t* gradient) {
    cairo_surface_t* target = cairo_get_target(cr);
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || scaleX < 2 || scaleY < 2) {
        return false;
    }
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    left = std::max(left, frame.x);
    top = std::max(top, frame.y);
    right = std::min(right, frame.x + frame.width);
    bottom = std::min(bottom, frame.y + frame.height);
    if (!(right > left && bottom > top)) {
        return false;
    }
    // Grid cells of two device pixels, aligned on the device pixels, with one cell of margin on
    // each side so that bilinear sampling never reaches past the computed values.
    const double cellsPerPointX = scaleX / 2;
    const double cellsPerPointY = scaleY / 2;
    const double firstCellX = std::floor(left * cellsPerPointX) - 1;
    const double firstCellY = std::floor(top * cellsPerPointY) - 1;
    const int width = static_cast<int>(std::ceil(right * cellsPerPointX) - firstCellX) + 1;
    const int height = static_cast<int>(std::ceil(bottom * cellsPerPointY) - firstCellY) + 1;
    Surface grid(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(grid.get()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    // The grid's user space is the canvas's: points, with the same origin.
    cairo_surface_set_device_scale(grid.get(), cellsPerPointX, cellsPerPointY);
    cairo_surface_set_device_offset(grid.get(), -firstCellX, -firstCellY);
    Context painter(cairo_create(grid.get()));
    cairo_set_source(painter.get(), gradient);
    cairo_paint(painter.get());
    if (cairo_status(painter.get()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    cairo_set_source_surface(cr, grid.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    return true;
}

} // namespace

void setColor(cairo_t* cr, const Color& color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

bool setFill(cairo_t* cr, const Rect& frame, const ShapeStyle& style) {
    if (const auto* color = std::get_if<Color>(&style)) {
        setColor(cr, *color);
        return true;
    }
    Pattern pattern;
    const Gradient* gradient = nullptr;
    if (const auto* linear = std::get_if<LinearGradient>(&style)) {
        const Point start = unitPointIn(frame, linear->startPoint);
        const Point end = unitPointIn(frame, linear->endPoint);
        pattern.reset(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
        gradient = &linear->gradient;
    } else {
        const auto& radial = std::get<RadialGradient>(style);
        const Point centre = unitPointIn(frame, radial.center);
        pattern.reset(cairo_pattern_create_radial(centre.x, centre.y,
                                                  std::max(0.0, radial.startRadius), centre.x,
                                                  centre.y, std::max(0.0, radial.endRadius)));
        gradient = &radial.gradient;
    }
    if (gradient->colors.empty()) {
        return false;
    }
    addStops(pattern.get(), *gradient);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    if (std::holds_alternative<RadialGradient>(style) &&
        setCoarseSource(cr, frame, pattern.get())) {
        return true;
    }
    cairo_set_source(cr, pattern.get());
    return true;
}

} // namespace tirelo
