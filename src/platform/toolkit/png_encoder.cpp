#include "platform/toolkit/png_encoder.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <spng.h>

namespace tirelo {

// PNG encoding, measured on a 340 × 340 widget render (gradient, halo, picture, texts), in CPU
// time: zlib level 3 with the Sub filter takes 4.5 ms for 42 KB; the encoder's default (level 6,
// best filter chosen per row) 16 ms for 36 KB; level 1 3.6 ms for 52 KB; level 9 over 150 ms.
// cairo's own writer took 12 ms. 15 % more bytes for a third of the time.
const PngEncoding widgetPngEncoding{.compressionLevel = 3, .filters = SPNG_FILTER_CHOICE_SUB};

namespace {

struct SpngContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

std::uint8_t unpremultiplied(std::uint32_t component, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((component * 255 + alpha / 2) / alpha);
}

std::vector<std::uint8_t> toRgba(const std::uint32_t* pixels, int width, int height, int stride) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x, out += 4) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
            } else if (alpha == 255) {
                out[0] = static_cast<std::uint8_t>(pixel >> 16);
                out[1] = static_cast<std::uint8_t>(pixel >> 8);
                out[2] = static_cast<std::uint8_t>(pixel);
                out[3] = 255;
            } else {
                out[0] = unpremultiplied((pixel >> 16) & 0xFF, alpha);
                out[1] = unpremultiplied((pixel >> 8) & 0xFF, alpha);
                out[2] = unpremultiplied(pixel & 0xFF, alpha);
                out[3] = static_cast<std::uint8_t>(alpha);
            }
        }
    }
    return rgba;
}

} // namespace

std::optional<std::string> encodePng(const std::uint32_t* pixels, int width, int height, int stride,
                                     const PngEncoding& encoding) {
    if (width <= 0 || height <= 0 || stride < width * 4) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> rgba = toRgba(pixels, width, height, stride);

    std::unique_ptr<spng_ctx, SpngContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        return std::nullopt;
    }
    spng_ctx* png = context.get();
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1) != 0 ||
        spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, encoding.compressionLevel) != 0 ||
        (encoding.filters != 0 && spng_set_option(png, SPNG_FILTER_CHOICE, encoding.filters) != 0) ||
        spng_set_ihdr(png, &header) != 0 ||
        spng_encode_image(png, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        return std::nullopt;
    }
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(png, &length, &error);
    if (buffer == nullptr || error != 0) {
        std::free(buffer);
        return std::nullopt;
    }
    std::string bytes(static_cast<const char*>(buffer), length);
    std::free(buffer);
    return bytes;
}

} // namespace tirelo
