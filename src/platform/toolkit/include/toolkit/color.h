#pragma once

#include <variant>
#include <vector>

#include "toolkit/geometry.h"

namespace tirelo {

// A colour in sRGB: gamma-encoded components and opacity, each from 0 to 1, not premultiplied.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color sRGB(double r, double g, double b, double opacity = 1) {
        return {r, g, b, opacity};
    }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    // The same colour with its opacity multiplied by `factor`.
    constexpr Color opacity(double factor) const { return {red, green, blue, alpha * factor}; }

    friend bool operator==(const Color&, const Color&) = default;
};

// Colours spread evenly from 0 to 1 (two colours: stops at 0 and 1).
struct Gradient {
    std::vector<Color> colors;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

struct LinearGradient {
    Gradient gradient;
    UnitPoint startPoint = UnitPoint::top;
    UnitPoint endPoint = UnitPoint::bottom;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// Centre in unit coordinates of the filled shape's bounds; radii in points. Colour is padded
// beyond the end radius.
struct RadialGradient {
    Gradient gradient;
    UnitPoint center = UnitPoint::center;
    double startRadius = 0;
    double endRadius = 0;
    friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

using ShapeStyle = std::variant<Color, LinearGradient, RadialGradient>;

} // namespace tirelo
