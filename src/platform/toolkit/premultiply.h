#pragma once

#include <cstdint>

namespace tirelo {

// x × a / 255, rounded to nearest: the same premultiplication cairo and pixman use.
constexpr std::uint32_t multiplyAlpha(std::uint32_t component, std::uint32_t alpha) {
    const std::uint32_t product = component * alpha + 0x80;
    return (product + (product >> 8)) >> 8;
}

// One straight RGBA pixel as a premultiplied ARGB32 word in native byte order. Most pixels of a
// picture are opaque or clear: those need no multiplication.
constexpr std::uint32_t premultipliedArgb(std::uint32_t red, std::uint32_t green,
                                          std::uint32_t blue, std::uint32_t alpha) {
    if (alpha == 0xFF) {
        return 0xFF000000u | red << 16 | green << 8 | blue;
    }
    if (alpha == 0) {
        return 0;
    }
    return alpha << 24 | multiplyAlpha(red, alpha) << 16 | multiplyAlpha(green, alpha) << 8 |
           multiplyAlpha(blue, alpha);
}

} // namespace tirelo
