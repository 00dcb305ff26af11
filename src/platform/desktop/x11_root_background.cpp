/*
 * Turns the pixmap published on the X11 root window into opaque pieces that can be painted under a
 * window's translucent pixels. `rootBackgroundUnder` leads: it looks the pixmap up, has the
 * window's picture searched for translucent areas, at most one a quarter, and copies the
 * background below each into its own cairo surface. Positions are device pixels throughout, so the
 * window's origin must be given in them too, as `rootOrigin` does. The pixmap can vanish between
 * any two requests, which is why the helpers report failure by a null and run inside the caller's
 * error trap. The watch listens for the same property names as the lookup reads.
 */
#include "x11_root_background.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tirelo::desktop {
namespace {

// In order of preference: the lookup stops at the first name that holds a pixmap, while the watch
// reacts to a change of either.
constexpr const char* backgroundProperties[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"};

// The pixmap the root window names as its background, or None.
Pixmap publishedPixmap(GdkDisplay* gdkDisplay, Window root) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    for (const char* name : backgroundProperties) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Pixmap pixmap = None;
        // The length 1 counts 32-bit units, so one ID is fetched. A missing property is still a
        // `Success`, with type None and no items, hence the checks on type, format and count
        // before `data` is read.
        if (XGetWindowProperty(display, root,
                               gdk_x11_get_xatom_by_name_for_display(gdkDisplay, name), 0, 1, False,
                               XA_PIXMAP, &type, &format, &count, &after, &data) == Success &&
            type == XA_PIXMAP && format == 32 && count == 1) {
            // Xlib hands 32-bit items as longs.
            pixmap = static_cast<Pixmap>(*reinterpret_cast<const unsigned long*>(data));
        }
        // Xlib can allocate a buffer even for a property without items, so it is freed whether or
        // not the checks passed.
        if (data != nullptr) {
            XFree(data);
        }
        if (pixmap != None) {
            return pixmap;
        }
    }
    return None;
}

// One channel of `pixel` under `mask`, as 0–255.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no lowest bit: the shift would be the full width of the type, which is
    // undefined.
    if (mask == 0) {
        return 0;
    }
    // The mask's bits must be contiguous. With mask 0xf800, `shift` is 11 and `most` is 31, so a
    // field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131.
    const int shift = std::countr_zero(mask);
    const unsigned long most = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / most);
}

// `image`, of the root visual, as an opaque cairo image.
cairo_surface_t* toSurface(XImage* image, const Visual* visual) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    // Cairo requires a flush before its pixels are touched directly, and
    // `cairo_surface_mark_dirty` after, or it may go on using what it held before.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The common case, 8 bits a channel in 32-bit pixels in this machine's order, is cairo's own.
    const bool sameLayout =
        image->bits_per_pixel == 32 &&
        (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little) &&
        visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    for (int y = 0; y < image->height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
        if (sameLayout) {
            // Row by row, because cairo and Xlib each pad their rows in their own way: `stride`
            // and `bytes_per_line` may differ.
            std::memcpy(row, image->data + std::ptrdiff_t{y} * image->bytes_per_line,
                        static_cast<std::size_t>(image->width) * 4);
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // RGB24 keeps red, green and blue in the low 24 bits of a native 32-bit word; the top
            // byte is unused, so it needs no alpha.
            row[x] = channel(pixel, visual->red_mask) << 16 |
                     channel(pixel, visual->green_mask) << 8 | channel(pixel, visual->blue_mask);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The background of the root's rectangle at (x, y) of `width` × `height` device pixels. A pixmap
// at least as large as the screen is read where the rectangle lies (what lies off the screen is
// never seen, and left black); a smaller one is tiled from the root's corner, as the X server
// does.
cairo_surface_t* backgroundPart(Display* display, Pixmap pixmap, int x, int y, int width,
                                int height) {
    Window unusedRoot = None;
    int unusedX = 0;
    int unusedY = 0;
    unsigned pixmapWidth = 0;
    unsigned pixmapHeight = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // A result of 0 means that the pixmap is gone. The depth must be the default one because
    // `toSurface` decodes the pixels with the default visual's masks.
    if (XGetGeometry(display, pixmap, &unusedRoot, &unusedX, &unusedY, &pixmapWidth, &pixmapHeight,
                     &border, &depth) == 0 ||
        static_cast<int>(depth) != DefaultDepth(display, DefaultScreen(display))) {
        return nullptr;
    }
    const int pw = static_cast<int>(pixmapWidth);
    const int ph = static_cast<int>(pixmapHeight);
    // Being short on one axis is enough. A tiled pixmap is read whole, since the rectangle may
    // need any part of it.
    const bool tiled = pw < DisplayWidth(display, DefaultScreen(display)) ||
                       ph < DisplayHeight(display, DefaultScreen(display));
    // `XGetImage` fails with an error if the area leaves the pixmap, so the edges are cut to it.
    // With x = -10, width = 100 and a pixmap 1920 wide, columns 0 to 90 are read.
    const int left = tiled ? 0 : std::clamp(x, 0, pw);
    const int top = tiled ? 0 : std::clamp(y, 0, ph);
    const int right = tiled ? pw : std::clamp(x + width, 0, pw);
    const int bottom = tiled ? ph : std::clamp(y + height, 0, ph);
    // A new image surface is all zeros, which shows as black wherever nothing is painted below.
    cairo_surface_t* background = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (right <= left || bottom <= top) {
        return background; // off the screen: never seen
    }
    XImage* image = XGetImage(display, pixmap, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr) {
        cairo_surface_destroy(background);
        return nullptr;
    }
    cairo_surface_t* part = toSurface(image, DefaultVisual(display, DefaultScreen(display)));
    XDestroyImage(image);

    cairo_t* cr = cairo_create(background);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_matrix_t matrix;
    // The matrix leads from `background` to `part`. With x = -10 and left = 0, column 10 takes the
    // part's column 0, and the ten columns before it stay black. Tiled, with x = 300 and a pixmap
    // 256 wide, column 0 takes 300, which the repeat brings back to 44.
    cairo_matrix_init_translate(&matrix, x - left, y - top);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_extend(pattern, tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(part);
    return background;
}

// In each quarter of a window of `width` × `height` device pixels at `scale`, the box of the
// pixels that `picture` leaves translucent, widened to whole points so that it is painted
// without seams.
std::vector<cairo_rectangle_int_t> translucentBoxes(cairo_surface_t* picture, int scale, int width,
                                                    int height) {
    const int pictureWidth = cairo_image_surface_get_width(picture);
    const int pictureHeight = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    // Each quarter's box in picture pixels: left, top, right, bottom (exclusive).
    struct Box {
        // The starting values are those of an empty box: the first pixel replaces them all. As
        // `right` is exclusive, a box with any pixel has at least 1 there, so 0 marks an untouched
        // quarter.
        int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
    };
    Box quarters[4];
    for (int y = 0; y < pictureHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
        for (int x = 0; x < pictureWidth; ++x) {
            // The picture must hold 32-bit pixels with alpha in the top byte. Even an alpha of 254
            // counts as translucent here.
            if ((row[x] >> 24) == 0xff) {
                continue;
            }
            // Quarters are numbered 0 and 1 on top, 2 and 3 below. The middle column of an odd
            // width goes left: in a width of 5, x = 2 gives 4 < 5, x = 3 gives 6.
            Box& box = quarters[(y * 2 >= pictureHeight ? 2 : 0) + (x * 2 >= pictureWidth ? 1 : 0)];
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
        }
    }
    // A picture drawn at a lower scale than the window's is shown enlarged.
    double pictureScale = 1;
    cairo_surface_get_device_scale(picture, &pictureScale, nullptr);
    const double ratio = scale / pictureScale;
    std::vector<cairo_rectangle_int_t> boxes;
    for (const Box& box : quarters) {
        if (box.right == 0) {
            continue;
        }
        // Goes from picture pixels to points, rounds outwards, and returns to device pixels. At
        // scale 2 with a picture of scale 2, a box from 3 to 7 covers points 1.5 to 3.5, is
        // widened to 1 to 4, and comes out as 2 to 8.
        auto points = [&](int at, bool up) {
            const double device = at * ratio / scale;
            return static_cast<int>(up ? std::ceil(device) : std::floor(device)) * scale;
        };
        // Widening, or a picture larger than the window, can pass the window's edges; a box left
        // with no area after the clamp is dropped.
        const int left = std::clamp(points(box.left, false), 0, width);
        const int top = std::clamp(points(box.top, false), 0, height);
        const int right = std::clamp(points(box.right, true), 0, width);
        const int bottom = std::clamp(points(box.bottom, true), 0, height);
        if (right > left && bottom > top) {
            boxes.push_back({left, top, right - left, bottom - top});
        }
    }
    return boxes;
}

} // namespace

GdkPoint rootOrigin(GdkWindow* window) {
    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    GdkPoint origin{0, 0};
    Window child = None;
    // An error here is swallowed, and the origin then stays at (0, 0).
    gdk_x11_display_error_trap_push(gdkDisplay);
    XTranslateCoordinates(display, GDK_WINDOW_XID(window), DefaultRootWindow(display), 0, 0,
                          &origin.x, &origin.y, &child);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return origin;
}

std::optional<std::vector<BackgroundPiece>> rootBackgroundUnder(GdkWindow* window, GdkPoint origin,
                                                                cairo_surface_t* picture) {
    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    const int scale = gdk_window_get_scale_factor(window);
    // The pixmap belongs to another client, which may free it at any moment: every error is
    // caught here, and the caller shapes the window instead.
    gdk_x11_display_error_trap_push(gdkDisplay);
    std::optional<std::vector<BackgroundPiece>> pieces;
    if (const Pixmap pixmap = publishedPixmap(gdkDisplay, DefaultRootWindow(display));
        pixmap != None) {
        // From here an empty list means that nothing is translucent, as opposed to nullopt, which
        // means that there is no usable background.
        pieces.emplace();
        for (const cairo_rectangle_int_t& area :
             translucentBoxes(picture, scale, gdk_window_get_width(window) * scale,
                              gdk_window_get_height(window) * scale)) {
            cairo_surface_t* image = backgroundPart(display, pixmap, origin.x + area.x,
                                                    origin.y + area.y, area.width, area.height);
            if (image == nullptr) {
                // One unreadable piece discards them all, so the caller never gets a partly backed
                // window. The loop is left by `break`, not `return`, because the error trap still
                // has to be popped.
                pieces.reset();
                break;
            }
            // Makes the surface measure in points when it is used as a source: 24 pixels at scale
            // 2 are 12 points wide. The pixels themselves don't change.
            cairo_surface_set_device_scale(image, scale, scale);
            pieces->push_back({area, {image, cairo_surface_destroy}});
        }
    }
    // Popping waits for the server's answers, so errors from requests already sent count too, even
    // if every piece seemed to be read.
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0) {
        pieces.reset();
    }
    return pieces;
}

RootBackgroundWatch::RootBackgroundWatch(GdkScreen* screen, std::function<void()> changed)
    : root_(gdk_screen_get_root_window(screen)), changed_(std::move(changed)) {
    // Setting the events replaces the window's whole mask, so the bits already there are kept for
    // the other users of the root window.
    gdk_window_set_events(
        root_, static_cast<GdkEventMask>(gdk_window_get_events(root_) | GDK_PROPERTY_CHANGE_MASK));
    // GDK keeps the bare `this`, so the object must stay at its address until the destructor
    // removes the filter with the same function and pointer.
    gdk_window_add_filter(root_, onEvent, this);
}

RootBackgroundWatch::~RootBackgroundWatch() {
    gdk_window_remove_filter(root_, onEvent, this);
}

GdkFilterReturn RootBackgroundWatch::onEvent(GdkXEvent* event, GdkEvent*, gpointer self) {
    const auto* xevent = static_cast<const XEvent*>(event);
    if (xevent->type != PropertyNotify) {
        return GDK_FILTER_CONTINUE;
    }
    auto* watch = static_cast<RootBackgroundWatch*>(self);
    GdkDisplay* display = gdk_window_get_display(watch->root_);
    for (const char* name : backgroundProperties) {
        if (xevent->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(display, name)) {
            // Called once per property event, so a setter that writes both names triggers it
            // twice.
            watch->changed_();
            break;
        }
    }
    // The event is passed on even when it matched, as GDK and other filters may need it.
    return GDK_FILTER_CONTINUE;
}

} // namespace tirelo::desktop
