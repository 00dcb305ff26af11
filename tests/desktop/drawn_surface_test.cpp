#include "drawn_surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tirelo::desktop {
namespace {

// A picture cairo cannot wrap gives no surface (the window keeps the picture it has); one it can
// is wrapped at its scale and keeps the pixels alive after the image is gone.
TEST(DrawnSurface, WrapsThePixelsOrGivesNothing) {
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(4 * 2, 0xff102030u);
    std::weak_ptr<std::vector<std::uint32_t>> watched = pixels;
    cairo_surface_t* surface = nullptr;
    {
        const DrawnImage image{
            .id = "budget", .pixels = {4, 2, pixels->data(), pixels}, .scale = 2};
        pixels.reset();
        surface = surfaceOf(image);
    }
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 4);
    double scale = 0;
    cairo_surface_get_device_scale(surface, &scale, nullptr);
    EXPECT_EQ(scale, 2);
    EXPECT_FALSE(watched.expired()) << "the surface does not keep its pixels";
    cairo_surface_destroy(surface);
    EXPECT_TRUE(watched.expired());

    std::uint32_t one = 0;
    const DrawnImage tooWide{.id = "budget", .pixels = {40'000, 1, &one, nullptr}, .scale = 1};
    EXPECT_EQ(surfaceOf(tooWide), nullptr);
}

} // namespace
} // namespace tirelo::desktop
