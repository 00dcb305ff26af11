#pragma once

// PNG encoding of premultiplied ARGB32 pixels (cairo's image format): 8-bit RGBA, un-premultiplied,
// compressed with ISA-L's deflate.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tirelo {

// The row filter: what each row's bytes are written as before compression.
enum class PngFilter : std::uint8_t {
    none,     // the bytes themselves
    sub,      // the difference with the pixel to the left
    up,       // the difference with the pixel above
    adaptive, // per row, sub or up, whichever gives the smaller sum of absolute differences
};

struct PngEncoding {
    int compressionLevel = 1; // ISA-L deflate level, 0 (fastest) to 3
    PngFilter filter = PngFilter::sub;
};

// The encoding widgets are written with, chosen by measurement (see png_encoder.cpp).
extern const PngEncoding widgetPngEncoding;

// The PNG file of `width` × `height` pixels of `stride` bytes per row, as 8-bit RGBA
// (un-premultiplied). The same pixels give the same bytes. Fails, with the reason, on arguments
// that describe no picture, a picture too large for one data chunk, or a lack of memory.
Result<std::string> encodePng(const std::uint32_t* pixels, int width, int height, int stride,
                              const PngEncoding& encoding = {});

} // namespace tirelo
