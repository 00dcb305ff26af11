// Feeds arbitrary bytes to the PNG loader: it must return a picture or none, within the size
// limits, without crashing, leaking or stalling.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/toolkit/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tirelo::Picture;
    const auto picture = Picture::decodePng(std::as_bytes(std::span(data, size)));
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
