/*
 * Both readers go through one helper, which fetches the property with X errors trapped, and then
 * accept the result only if its item width is the one they expect. The values are copied out
 * before the Xlib buffer is freed.
 */
#include "x11_properties.h"

#include <gdk/gdkx.h>

namespace tirelo::desktop {
namespace {

struct Read {
    int format = 0;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    // Xlib allocates the buffer, so it must go back through XFree; this covers the early returns
    // too.
    ~Read() {
        if (data != nullptr) {
            XFree(data);
        }
    }
};

void read(GdkDisplay* display, Window window, const char* name, Atom type, Read& out) {
    gdk_x11_display_error_trap_push(display);
    Atom actualType = None;
    unsigned long left = 0;
    // The length counts 32-bit units, so one call reads at most 65536 × 4 = 262144 bytes.
    const int status =
        XGetWindowProperty(gdk_x11_display_get_xdisplay(display), window,
                           gdk_x11_get_xatom_by_name_for_display(display, name), 0, 65536, False,
                           type, &actualType, &out.format, &out.items, &left, &out.data);
    gdk_x11_display_error_trap_pop_ignored(display);
    // With the count at zero, callers copy nothing from a failed or differently typed read.
    if (status != Success || actualType != type) {
        out.items = 0;
    }
}

} // namespace

std::vector<unsigned long> listProperty(GdkDisplay* display, Window window, const char* name,
                                        Atom type) {
    Read property;
    read(display, window, name, type, property);
    if (property.data == nullptr || property.format != 32) {
        return {};
    }
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(property.data);
    // Three atoms give `items` + 3, which is 24 bytes where a long has eight.
    return {items, items + property.items};
}

std::optional<std::string> textProperty(GdkDisplay* display, Window window, const char* name,
                                        Atom type) {
    Read property;
    read(display, window, name, type, property);
    if (property.data == nullptr || property.format != 8) {
        return std::nullopt;
    }
    // The explicit length keeps any embedded zero bytes.
    return std::string(reinterpret_cast<const char*>(property.data), property.items);
}

} // namespace tirelo::desktop
