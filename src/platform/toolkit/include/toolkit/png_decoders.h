#pragma once

// The two PNG decoders behind Picture::decodePng. Both give premultiplied ARGB32 pixels, rows
// packed, and may throw std::bad_alloc.
//
// decodeAnyPng (libspng) reads every valid PNG. decodePlainPng reads only the plainest ones, the
// kind a picture export writes: 8-bit RGB or RGBA, not interlaced, no chunk but IHDR, IDAT and
// IEND; it inflates with ISA-L and decodes such a picture about 2.5 times faster. It decides
// nothing about other files: any other form, and anything doubtful (a bad checksum, a stray
// byte, an unusual compression header), gives nullopt, and decodeAnyPng decides. So for every
// file it accepts, it gives exactly what decodeAnyPng gives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tirelo {

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// `maxSide` bounds each side before anything is allocated.
std::optional<DecodedPng> decodePlainPng(std::span<const std::byte> file, std::uint32_t maxSide);

// `maxChunkBytes` also bounds what the chunks may ask for.
std::optional<DecodedPng> decodeAnyPng(std::span<const std::byte> file, std::uint32_t maxSide,
                                       std::size_t maxChunkBytes);

} // namespace tirelo
