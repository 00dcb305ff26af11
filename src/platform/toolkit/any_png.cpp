#include <cstring>
#include <memory>

#include <spng.h>

#include "premultiply.h"
#include "toolkit/png_decoders.h"

namespace tirelo {

namespace {

struct SpngContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

// Rewrites RGBA8 bytes in place as premultiplied ARGB32 words in native byte order.
void premultiplyInPlace(std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t& pixel : pixels) {
        unsigned char rgba[4];
        std::memcpy(rgba, &pixel, 4);
        pixel = premultipliedArgb(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

} // namespace

std::optional<DecodedPng> decodeAnyPng(std::span<const std::byte> file, std::uint32_t maxSide,
                                       std::size_t maxChunkBytes) {
    SpngContext context(spng_ctx_new(0));
    if (!context || file.empty()) {
        return std::nullopt;
    }
    spng_ctx* png = context.get();
    // Limits come before the header is read, so that an oversized image or chunk is refused
    // before anything is allocated for it. Checksums stay strict (spng's defaults).
    if (spng_set_image_limits(png, maxSide, maxSide) != 0 ||
        spng_set_chunk_limits(png, maxChunkBytes, maxChunkBytes) != 0 ||
        spng_set_png_buffer(png, file.data(), file.size()) != 0) {
        return std::nullopt;
    }

    spng_ihdr header{};
    if (spng_get_ihdr(png, &header) != 0 || header.width == 0 || header.height == 0 ||
        header.width > maxSide || header.height > maxSide) {
        return std::nullopt;
    }

    std::size_t decodedSize = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_RGBA8, &decodedSize) != 0) {
        return std::nullopt;
    }
    const std::size_t pixelCount = std::size_t{header.width} * header.height;
    if (decodedSize != pixelCount * 4) {
        return std::nullopt;
    }

    // Decode straight into the final buffer: RGBA8 and ARGB32 take four bytes per pixel alike.
    DecodedPng decoded{static_cast<int>(header.width), static_cast<int>(header.height),
                       std::vector<std::uint32_t>(pixelCount)};
    if (spng_decode_image(png, decoded.pixels.data(), decodedSize, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS) != 0) {
        return std::nullopt;
    }
    // The image can be complete while the file is not: asking for a chunk that may follow the
    // image data makes the decoder read on to IEND, checking the last IDAT's CRC on the way.
    spng_time unused{};
    if (const int trailing = spng_get_time(png, &unused);
        trailing != 0 && trailing != SPNG_ECHUNKAVAIL) {
        return std::nullopt;
    }
    premultiplyInPlace(decoded.pixels);
    return decoded;
}

} // namespace tirelo
