#include "platform/toolkit/picture.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include <spng.h>

namespace tirelo {

namespace {

struct SpngContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

// x × a / 255, rounded to nearest: the same premultiplication cairo and pixman use.
constexpr std::uint32_t multiplyAlpha(std::uint32_t component, std::uint32_t alpha) {
    const std::uint32_t product = component * alpha + 0x80;
    return (product + (product >> 8)) >> 8;
}

// Rewrites RGBA8 bytes in place as premultiplied ARGB32 words in native byte order.
void premultiplyInPlace(std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t& pixel : pixels) {
        unsigned char rgba[4];
        std::memcpy(rgba, &pixel, 4);
        const std::uint32_t alpha = rgba[3];
        pixel = alpha << 24 | multiplyAlpha(rgba[0], alpha) << 16 |
                multiplyAlpha(rgba[1], alpha) << 8 | multiplyAlpha(rgba[2], alpha);
    }
}

} // namespace

Picture::Picture(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("Picture: pixel count does not match width × height");
    }
}

namespace {

std::shared_ptr<const Picture> decode(std::span<const std::byte> bytes) {
    SpngContext context(spng_ctx_new(0));
    if (!context || bytes.empty()) {
        return nullptr;
    }
    spng_ctx* png = context.get();
    // Limits come before the header is read, so that an oversized image or chunk is refused
    // before anything is allocated for it. Checksums stay strict (spng's defaults).
    if (spng_set_image_limits(png, Picture::maxSide, Picture::maxSide) != 0 ||
        spng_set_chunk_limits(png, Picture::maxChunkBytes, Picture::maxChunkBytes) != 0 ||
        spng_set_png_buffer(png, bytes.data(), bytes.size()) != 0) {
        return nullptr;
    }

    spng_ihdr header{};
    if (spng_get_ihdr(png, &header) != 0 || header.width == 0 || header.height == 0 ||
        header.width > Picture::maxSide || header.height > Picture::maxSide) {
        return nullptr;
    }

    std::size_t decodedSize = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_RGBA8, &decodedSize) != 0) {
        return nullptr;
    }
    const std::size_t pixelCount = std::size_t{header.width} * header.height;
    if (decodedSize != pixelCount * 4) {
        return nullptr;
    }

    // Decode straight into the final buffer: RGBA8 and ARGB32 take four bytes per pixel alike.
    std::vector<std::uint32_t> pixels(pixelCount);
    if (spng_decode_image(png, pixels.data(), decodedSize, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
        return nullptr;
    }
    // The image can be complete while the file is not: asking for a chunk that may follow the
    // image data makes the decoder read on to IEND, checking the last IDAT's CRC on the way.
    spng_time unused{};
    if (const int trailing = spng_get_time(png, &unused); trailing != 0 && trailing != SPNG_ECHUNKAVAIL) {
        return nullptr;
    }
    premultiplyInPlace(pixels);
    return std::make_shared<const Picture>(static_cast<int>(header.width),
                                           static_cast<int>(header.height), std::move(pixels));
}

} // namespace

std::shared_ptr<const Picture> Picture::decodePng(std::span<const std::byte> bytes) {
    try {
        return decode(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace tirelo
