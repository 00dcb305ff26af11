/*
 * Paints a round face into a pixel buffer by plain arithmetic. For each pixel, standInMascot()
 * lays discs one over another with over(), taking each disc's alpha from coverage(), and
 * premultipliedArgb() packs the result into 32 bits.
 */
#include "app/gallery/stand_in_mascot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tirelo {
namespace {

// A colour whose r, g and b are not multiplied by its alpha; that happens only when the pixel is
// packed.
struct Straight {
    double r, g, b, a; // 0–1
};

// Share of a pixel inside a disc, by its distance to the edge (one pixel of soft edge).
double coverage(double x, double y, double cx, double cy, double radius) {
    // With a radius of 10, a distance of 9.5 gives 1, 10 gives 0.5 and 10.5 gives 0.
    const double distance = std::hypot(x - cx, y - cy);
    return std::clamp(radius - distance + 0.5, 0.0, 1.0);
}

Straight over(Straight top, Straight bottom) {
    const double a = top.a + bottom.a * (1 - top.a);
    // Two fully transparent colours give 0 here, and mix() would divide by it.
    if (a <= 0) {
        return {0, 0, 0, 0};
    }
    auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

std::uint32_t premultipliedArgb(Straight c) {
    // Red 1 at alpha 0.5 is stored as 128, since 127.5 rounds up.
    auto channel = [&](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v * c.a, 0.0, 1.0) * 255));
    };
    const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(c.a, 0.0, 1.0) * 255));
    return alpha << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

} // namespace

SharedPicture standInMascot(int side) {
    // Also makes zero and negative sizes usable.
    side = std::max(side, 16);
    const double s = side;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) *
                                      static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Samples the pixel at its centre.
            const double px = x + 0.5;
            const double py = y + 0.5;
            Straight colour{0, 0, 0, 0};
            // The order matters: body first, then the white of each eye, then its pupil on top.
            colour = over({1.0, 0.62, 0.45, coverage(px, py, s * 0.5, s * 0.55, s * 0.42)}, colour);
            for (const double eye : {0.37, 0.63}) {
                colour = over({1, 1, 1, coverage(px, py, s * eye, s * 0.45, s * 0.09)}, colour);
                colour =
                    over({0.12, 0.1, 0.2, coverage(px, py, s * eye, s * 0.46, s * 0.045)}, colour);
            }
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                   static_cast<std::size_t>(x)] = premultipliedArgb(colour);
        }
    }
    return std::make_shared<const Picture>(side, side, std::move(pixels));
}

} // namespace tirelo
