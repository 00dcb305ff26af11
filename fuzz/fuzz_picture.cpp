// Feeds arbitrary bytes to the PNG loader: it must return a picture or none, within the size
// limits, without crashing, leaking or stalling. The quick decoder for plain PNGs must also
// agree with the general one: a file it reads must be read the same by the general decoder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "toolkit/picture.h"
#include "toolkit/png_decoders.h"

namespace {

void failBecause(const char* reason) {
    std::fprintf(stderr, "fuzz_picture: %s\n", reason);
    std::abort();
}

void checkQuickDecoderAgrees(std::span<const std::byte> bytes) {
    using tirelo::Picture;
    const std::optional<tirelo::DecodedPng> quick = tirelo::decodePlainPng(bytes, Picture::maxSide);
    if (!quick) {
        return;
    }
    const std::optional<tirelo::DecodedPng> general =
        tirelo::decodeAnyPng(bytes, Picture::maxSide, Picture::maxChunkBytes);
    if (!general) {
        failBecause("the quick decoder read a file the general one refuses");
    }
    if (quick->width != general->width || quick->height != general->height ||
        quick->pixels != general->pixels) {
        failBecause("the quick and general decoders read different pictures");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tirelo::Picture;
    const std::span<const std::byte> bytes = std::as_bytes(std::span(data, size));
    checkQuickDecoderAgrees(bytes);
    const auto picture = Picture::decodePng(bytes);
    if (!picture) {
        return 0;
    }
    const int width = picture->width();
    const int height = picture->height();
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > Picture::maxSide ||
        static_cast<std::uint32_t>(height) > Picture::maxSide) {
        std::fprintf(stderr, "fuzz_picture: picture of %d x %d\n", width, height);
        std::abort();
    }
    // Touch the first and last pixel so that a short pixel buffer shows up under the sanitizer.
    volatile std::uint32_t corners = picture->pixel(0, 0) ^ picture->pixel(width - 1, height - 1);
    (void)corners;
    return 0;
}
