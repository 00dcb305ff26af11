/*
 * Makes the cairo surfaces that the drawn pictures are painted from and moves pixels between this
 * process and the display server. `surfaceOf` wraps the painter's pixels, `serverCopyOf` puts such
 * a picture on the server, and `imageOf` gets an image back. Both copies go through `copiedInto`,
 * which works pixel for pixel and restores the device scale afterwards.
 */
#include "drawn_surface.h"

#include <gdk/gdk.h>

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
    // A shared owner on the heap, tied to the surface: cairo calls the deleter when the last
    // reference goes, so the pixels live as long as anything can paint from them. When attaching
    // fails cairo does not take it, hence the delete by hand.
    auto* owner = new std::shared_ptr<const void>(pixels.owner);
    if (cairo_surface_set_user_data(surface, &keptPixels, owner, [](void* kept) {
            delete static_cast<std::shared_ptr<const void>*>(kept);
        }) != CAIRO_STATUS_SUCCESS) {
        delete owner;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // A picture 600 pixels wide at scale 2 then covers 300 units where it is painted.
    cairo_surface_set_device_scale(surface, image.scale, image.scale);
    return surface;
}

namespace {

// A copy of `from`'s pixels, one for one, into `to` (both read at device scale 1), then `to`
// at `from`'s device scale.
cairo_surface_t* copiedInto(cairo_surface_t* to, cairo_surface_t* from) {
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(from, &scaleX, &scaleY);
    // At its own scale of 2 the source would be painted at half size, so it is set to 1 for the
    // copy and put back below, whether or not the copy worked.
    cairo_surface_set_device_scale(from, 1, 1);
    cairo_t* cr = cairo_create(to);
    // Replaces the target's pixels, transparency included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_paint(cr);
    const bool copied = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_set_device_scale(from, scaleX, scaleY);
    cairo_surface_flush(to);
    // `to` belongs to this function from the call on: it is destroyed on failure and returned
    // otherwise. A target that could not be created also ends here, since cairo carries its error
    // into the context.
    if (!copied || cairo_surface_status(to) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(to);
        return nullptr;
    }
    cairo_surface_set_device_scale(to, scaleX, scaleY);
    return to;
}

} // namespace

cairo_surface_t* serverCopyOf(cairo_surface_t* picture, GdkWindow* window) {
    cairo_surface_t* like =
        gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, 1, 1);
    if (cairo_surface_get_type(like) == CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_surface_destroy(like); // the server cannot hold it
        return nullptr;
    }
    // A similar surface takes over the device scale and multiplies its size by it: at scale 2, 600
    // × 400 would become 1200 × 800 pixels.
    cairo_surface_set_device_scale(like, 1, 1);
    cairo_surface_t* copy = cairo_surface_create_similar(like, CAIRO_CONTENT_COLOR_ALPHA,
                                                         cairo_image_surface_get_width(picture),
                                                         cairo_image_surface_get_height(picture));
    cairo_surface_destroy(like);
    return copiedInto(copy, picture);
}

cairo_surface_t* imageOf(cairo_surface_t* picture, int width, int height) {
    if (cairo_surface_get_type(picture) == CAIRO_SURFACE_TYPE_IMAGE) {
        return cairo_surface_reference(picture);
    }
    return copiedInto(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), picture);
}

} // namespace tirelo::desktop
