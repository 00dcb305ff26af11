#pragma once

// PNG encoding of premultiplied ARGB32 pixels (cairo's image format) with libspng.

#include <cstdint>
#include <optional>
#include <string>

namespace tirelo {

struct PngEncoding {
    int compressionLevel = 6; // zlib level
    int filters = 0;          // spng filter choice flags; 0: encoder's default (all filters)
};

// The encoding widgets are written with, chosen by measurement (see png_encoder.cpp).
extern const PngEncoding widgetPngEncoding;

// The PNG file of `width` × `height` pixels of `stride` bytes per row, as 8-bit RGBA
// (un-premultiplied). The same pixels give the same bytes. nullopt if the encoder fails.
std::optional<std::string> encodePng(const std::uint32_t* pixels, int width, int height, int stride,
                                     const PngEncoding& encoding = {});

} // namespace tirelo
