#include "drawn_surface.h"

#include <memory>

namespace tirelo::desktop {

cairo_surface_t* surfaceOf(const DrawnImage& image) {
    const SharedPixels& pixels = image.pixels;
    // Only ever a source: cairo reads the pixels and never writes them.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data)),
        CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface); // out of memory, or a size cairo cannot address
        return nullptr;
    }
    static const cairo_user_data_key_t keptPixels{};
    auto* owner = new std::shared_ptr<const void>(pixels.owner);
    if (cairo_surface_set_user_data(surface, &keptPixels, owner, [](void* kept) {
            delete static_cast<std::shared_ptr<const void>*>(kept);
        }) != CAIRO_STATUS_SUCCESS) {
        delete owner;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_set_device_scale(surface, image.scale, image.scale);
    return surface;
}

} // namespace tirelo::desktop
