#include "drawn_surface.h"

#include <cstddef>
#include <cstring>

namespace tirelo::desktop {

cairo_surface_t* surfaceOf(const DrawnImage& image) {
    const Raster& raster = image.raster;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, raster.width, raster.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < raster.height; ++y) {
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                    raster.pixels.data() + static_cast<std::ptrdiff_t>(y) * raster.width,
                    static_cast<std::size_t>(raster.width) * 4);
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_set_device_scale(surface, image.scale, image.scale);
    return surface;
}

} // namespace tirelo::desktop
