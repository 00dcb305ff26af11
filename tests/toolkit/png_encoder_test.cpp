/*
 * Encodes generated pixels and decodes them again with decodeAnyPng, expecting the same picture
 * back, then passes unusable arguments and expects the exact reason for each refusal. samplePixels
 * builds the input with optional padding at the end of each row, and at() reads it back by stride,
 * so padding that slipped into the file would show as wrong pixels. The decoder is the judge of
 * the encoder here, so a mismatch may come from either.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "toolkit/picture.h"
#include "toolkit/png_decoders.h"
#include "toolkit/png_encoder.h"

namespace tirelo {
namespace {

// Premultiplied ARGB32 rows with a gradient, noise, opaque, transparent and half-covered pixels,
// and padding past each row (stride wider than the row) that must not leak into the file.
struct Pixels {
    int width;
    int height;
    int stride; // in bytes
    std::vector<std::uint32_t> words;
};

Pixels samplePixels(int width, int height, int paddingWords) {
    Pixels p{width, height, (width + paddingWords) * 4, {}};
    // Fills everything, padding included, with a marker; the loops below overwrite only the real
    // pixels.
    p.words.assign(static_cast<std::size_t>(width + paddingWords) *
                       static_cast<std::size_t>(height),
                   0xDEADBEEF);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps, so this sequence is the same on every run and a failure
            // can be repeated.
            noise = noise * 1103515245 + 12345;
            // Every fifth diagonal is transparent, a third of the rest takes its alpha from the
            // noise, and the others are opaque. In the first row x = 0 is transparent, 1 and 2 are
            // opaque and 3 is noisy.
            std::uint32_t alpha = (x + y) % 5 == 0 ? 0 : (x * 7 + y) % 3 == 0 ? (noise >> 24) : 255;
            // Scaling by alpha and rounding down keeps each colour at or below the alpha, as
            // premultiplied pixels require: 200 at alpha 128 becomes 100.
            const auto channel = [&](std::uint32_t value) { return value % 256 * alpha / 255; };
            const std::uint32_t pixel =
                alpha << 24 | channel(static_cast<std::uint32_t>(x * 3)) << 16 |
                channel(static_cast<std::uint32_t>(y * 5)) << 8 | channel(noise >> 16);
            p.words[static_cast<std::size_t>(y) * static_cast<std::size_t>(width + paddingWords) +
                    static_cast<std::size_t>(x)] = pixel;
        }
    }
    return p;
}

// The stride is in bytes and the words are four bytes each, hence the division.
std::uint32_t at(const Pixels& p, int x, int y) {
    return p.words[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.stride / 4) +
                   static_cast<std::size_t>(x)];
}

TEST(PngEncoder, DecodesBackToTheSamePixelsForEveryFilterAndLevel) {
    struct Case {
        const char* name;
        int width, height, padding;
        PngEncoding encoding;
    };
    const Case cases[] = {
        {"sub level 1, padded rows", 37, 23, 3, {1, PngFilter::sub}},
        {"none level 0", 64, 9, 0, {0, PngFilter::none}},
        {"up level 2", 5, 40, 1, {2, PngFilter::up}},
        {"adaptive level 3", 130, 70, 0, {3, PngFilter::adaptive}},
        {"one pixel", 1, 1, 0, {1, PngFilter::sub}},
        {"two rows per chunk of compressor input", 8000, 9, 0, {1, PngFilter::adaptive}},
        {"the widgets' encoding", 340, 340, 0, widgetPngEncoding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels pixels = samplePixels(c.width, c.height, c.padding);
        const auto png =
            encodePng(pixels.words.data(), c.width, c.height, pixels.stride, c.encoding);
        ASSERT_TRUE(png.has_value());
        // The strict decoder checks every chunk's CRC and the stream's checksum. Widgets are
        // encoded wider than a mascot may be, so it is asked without the mascot's side limit.
        constexpr std::uint32_t encodedSideLimit = 8192;
        const auto picture = decodeAnyPng(std::as_bytes(std::span(png->data(), png->size())),
                                          encodedSideLimit, Picture::maxChunkBytes);
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->width, c.width);
        ASSERT_EQ(picture->height, c.height);
        // Counted rather than asserted one by one, so a broken encoding gives one failure instead
        // of up to 115600 for the 340 × 340 case.
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Decoded rows have no padding, so the index uses the width where at() uses the
                // stride.
                const std::size_t index = static_cast<std::size_t>(y) * c.width + x;
                mismatches += picture->pixels[index] != at(pixels, x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Same pixels, same bytes.
        EXPECT_EQ(encodePng(pixels.words.data(), c.width, c.height, pixels.stride, c.encoding),
                  png);
    }
}

TEST(PngEncoder, RefusesWhatItCannotEncodeAndSaysWhy) {
    const std::vector<std::uint32_t> words(16, 0xFF000000);
    struct Case {
        const char* name;
        const std::uint32_t* pixels;
        int width;
        int height;
        int stride;
        PngEncoding encoding;
        const char* reason;
    };
    const char* noPicture = "no pixels, or a row longer than its stride";
    // Each row spoils one thing about a 4 × 4 picture with a 16-byte stride. The large case claims
    // 65536 × 8192 × 4 bytes, 2 GiB before any filter bytes, while the buffer holds 16 words, so
    // the size check must come before any read.
    const Case cases[] = {
        {"no width", words.data(), 0, 4, 16, {}, noPicture},
        {"no height", words.data(), 4, 0, 16, {}, noPicture},
        {"stride shorter than a row", words.data(), 4, 4, 12, {}, noPicture},
        {"no pixels", nullptr, 4, 4, 16, {}, noPicture},
        {"level out of range",
         words.data(),
         4,
         4,
         16,
         {.compressionLevel = 4},
         "compression level 4 is not 0 to 3"},
        // Refused from its size alone, before a pixel is read.
        {"over 2 GiB of rows",
         words.data(),
         65536,
         8192,
         65536 * 4,
         {},
         "too large for one PNG data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::string> png =
            encodePng(c.pixels, c.width, c.height, c.stride, c.encoding);
        ASSERT_FALSE(png);
        EXPECT_EQ(png.reason(), c.reason);
    }
    // The same buffer with valid arguments and the default encoding succeeds, so the refusals
    // above come from the arguments that were changed.
    EXPECT_TRUE(encodePng(words.data(), 4, 4, 16));
}

} // namespace
} // namespace tirelo
