#pragma once

#include <cstdint>

namespace tirelo {

// x × a / 255, rounded to nearest: the same premultiplication cairo and pixman use.
constexpr std::uint32_t multiplyAlpha(std::uint32_t component, std::uint32_t alpha) {
    const std::uint32_t product = component * alpha + 0x80;
    return (product + (product >> 8)) >> 8;
}

// One straight RGBA pixel as a premultiplied ARGB32 word in native byte order.
constexpr std::uint32_t premultipliedArgb(std::uint32_t red, std::uint32_t green,
                                          std::uint32_t blue, std::uint32_t alpha) {
    return alpha << 24 | multiplyAlpha(red, alpha) << 16 | multiplyAlpha(green, alpha) << 8 |
           multiplyAlpha(blue, alpha);
}

} // namespace tirelo
