#include "shape_paths.h"

#include <algorithm>
#include <array>
#include <numbers>

namespace tirelo {

namespace {

// How far a continuous corner reaches along each edge, in multiples of its radius.
constexpr double continuousReach = 1.52866;

// One corner as cubic Béziers and lines, in multiples of the radius: u along the edge being
// left (measured back from the corner), v along the edge being entered.
struct CornerPoint {
    double u;
    double v;
};
struct CornerStep {
    bool curve;
    CornerPoint control1;
    CornerPoint control2;
    CornerPoint to;
};
constexpr CornerPoint cornerStart{continuousReach, 0};
constexpr std::array<CornerStep, 5> continuousCorner = {{
    {true, {1.08849, 0}, {0.86841, 0}, {0.66993, 0.06550}},
    {false, {}, {}, {0.63149, 0.07491}},
    {true, {0.37282, 0.16906}, {0.16906, 0.37282}, {0.07491, 0.63149}},
    {false, {}, {}, {0.06550, 0.66993}},
    {true, {0, 0.86841}, {0, 1.08849}, {0, continuousReach}},
}};

struct Corner {
    Point at;
    Point alongLeft;  // from the corner back along the edge being left
    Point alongEnter; // from the corner along the edge being entered
};

Point place(const Corner& corner, CornerPoint p, double radius) {
    return {corner.at.x + (p.u * corner.alongLeft.x + p.v * corner.alongEnter.x) * radius,
            corner.at.y + (p.u * corner.alongLeft.y + p.v * corner.alongEnter.y) * radius};
}

void appendContinuous(cairo_t* cr, const Rect& r, double radius) {
    // Clockwise from the top edge: top-right, bottom-right, bottom-left, top-left.
    const std::array<Corner, 4> corners = {{
        {{r.x + r.width, r.y}, {-1, 0}, {0, 1}},
        {{r.x + r.width, r.y + r.height}, {0, -1}, {-1, 0}},
        {{r.x, r.y + r.height}, {1, 0}, {0, -1}},
        {{r.x, r.y}, {0, 1}, {1, 0}},
    }};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point start = place(corners[i], cornerStart, radius);
        if (i == 0) {
            cairo_move_to(cr, start.x, start.y);
        } else {
            cairo_line_to(cr, start.x, start.y);
        }
        for (const CornerStep& step : continuousCorner) {
            const Point to = place(corners[i], step.to, radius);
            if (step.curve) {
                const Point c1 = place(corners[i], step.control1, radius);
                const Point c2 = place(corners[i], step.control2, radius);
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
            } else {
                cairo_line_to(cr, to.x, to.y);
            }
        }
    }
    cairo_close_path(cr);
}

void appendCircular(cairo_t* cr, const Rect& r, double radius) {
    constexpr double quarter = std::numbers::pi / 2;
    const double left = r.x + radius;
    const double right = r.x + r.width - radius;
    const double top = r.y + radius;
    const double bottom = r.y + r.height - radius;
    cairo_new_sub_path(cr);
    cairo_arc(cr, right, top, radius, -quarter, 0);
    cairo_arc(cr, right, bottom, radius, 0, quarter);
    cairo_arc(cr, left, bottom, radius, quarter, 2 * quarter);
    cairo_arc(cr, left, top, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

} // namespace

namespace {

double halfShorterSide(const Rect& rect) {
    return std::min(rect.width, rect.height) / 2;
}

// Whether the corners are drawn continuous: asked for, and with room for their reach along
// each edge (half the shorter side); otherwise they are quarter circles.
bool continuousCorners(const Rect& rect, double radius, RoundedCornerStyle style) {
    return style == RoundedCornerStyle::continuous &&
           continuousReach * radius <= halfShorterSide(rect);
}

} // namespace

void appendRoundedRectangle(cairo_t* cr, const Rect& rect, double radius,
                            RoundedCornerStyle style) {
    if (!(rect.width > 0) || !(rect.height > 0)) {
        return;
    }
    if (!(radius > 0)) {
        cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    } else if (continuousCorners(rect, radius, style)) {
        appendContinuous(cr, rect, radius);
    } else {
        appendCircular(cr, rect, std::min(radius, halfShorterSide(rect)));
    }
}

double roundedCornerExtent(const Rect& rect, double radius, RoundedCornerStyle style) {
    const double halfShorter = halfShorterSide(rect);
    if (!(radius > 0) || !(halfShorter > 0)) {
        return 0;
    }
    return continuousCorners(rect, radius, style) ? continuousReach * radius
                                                  : std::min(radius, halfShorter);
}

void appendShape(cairo_t* cr, const Rect& frame, const ShapeDrawing& shape) {
    if (!(frame.width > 0) || !(frame.height > 0)) {
        return;
    }
    const double halfShorter = halfShorterSide(frame);
    switch (shape.kind) {
    case ShapeKind::rectangle:
        cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
        break;
    case ShapeKind::roundedRectangle:
        appendRoundedRectangle(cr, frame, shape.cornerRadius, shape.cornerStyle);
        break;
    case ShapeKind::capsule:
        appendCircular(cr, frame, halfShorter);
        break;
    case ShapeKind::circle:
        cairo_new_sub_path(cr);
        cairo_arc(cr, frame.x + frame.width / 2, frame.y + frame.height / 2, halfShorter, 0,
                  2 * std::numbers::pi);
        cairo_close_path(cr);
        break;
    }
}

} // namespace tirelo
