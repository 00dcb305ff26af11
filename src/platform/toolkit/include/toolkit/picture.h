#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tirelo {

// An immutable bitmap, shared as std::shared_ptr<const Picture> and freed with its last holder.
// Pixels are 32-bit premultiplied ARGB in native byte order, rows packed (stride = 4 × width),
// ready to wrap in a cairo image surface.
class Picture {
  public:
    // Largest picture we agree to decode, per side, and the most its chunks may ask for. The
    // mascot is never drawn larger than about 106 points (318 pixels at 3x); 2048 leaves it six
    // times that and bounds a decode to 16 MiB of pixels: an 8192-pixel square took a render
    // 7.9 s and 275 MB, a 2048-pixel one takes 0.6 s and 35 MB (see bench/).
    static constexpr std::uint32_t maxSide = 2048;
    static constexpr std::size_t maxChunkBytes = 64u << 20;

    // Decodes a PNG. Any failure (not a PNG, truncated, corrupt, too large) gives nullptr;
    // never throws.
    static std::shared_ptr<const Picture> decodePng(std::span<const std::byte> bytes);

    Picture(int width, int height, std::vector<std::uint32_t> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    const std::uint32_t* pixels() const { return pixels_.data(); }
    std::uint32_t pixel(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)];
    }

  private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

using SharedPicture = std::shared_ptr<const Picture>;

} // namespace tirelo
