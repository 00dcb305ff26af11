/*
 * Holds decoded pixels whose count must match the dimensions, and turns PNG bytes into such a
 * picture, trying a narrow decoder before a general one.
 */
#include "toolkit/picture.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "toolkit/png_decoders.h"

namespace tirelo {

Picture::Picture(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // Signs are tested first because the casts wrap: -1 × -1 would come out as 1 and match a
    // single pixel.
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("Picture: pixel count does not match width × height");
    }
}

std::shared_ptr<const Picture> Picture::decodePng(std::span<const std::byte> bytes) {
    try {
        std::optional<DecodedPng> decoded = decodePlainPng(bytes, maxSide);
        // An empty result means either an unusual or a damaged file, so the second decoder
        // decides.
        if (!decoded) {
            decoded = decodeAnyPng(bytes, maxSide, maxChunkBytes);
        }
        if (!decoded) {
            return nullptr;
        }
        return std::make_shared<const Picture>(decoded->width, decoded->height,
                                               std::move(decoded->pixels));
    } catch (const std::bad_alloc&) {
        // Running out of memory looks the same to callers as an undecodable file; other exceptions
        // pass through.
        return nullptr;
    }
}

} // namespace tirelo
