#pragma once

// The background an X11 desktop publishes on its root window (`_XROOTPMAP_ID`, or the older
// `ESETROOT_PMAP_ID`), as desktops and wallpaper setters do: without a compositor, a window that
// paints the part lying under it first shows its translucent edges over the wallpaper.

#include <cairo.h>
#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tirelo::desktop {

// Where `window` (realized, on X11) lies on the root window now, in device pixels. A window
// manager may move its frame without telling the window, so this asks the X server.
GdkPoint rootOrigin(GdkWindow* window);

// A part of the published background, painted below the picture there.
struct BackgroundPiece {
    cairo_rectangle_int_t area; // in the window, in device pixels, on whole points
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> image; // opaque, at the scale
};

// The published background under `window` (at `origin`) where `picture` is not opaque: in each
// quarter of the window, the box of its translucent pixels (a rounded corner). Empty when there
// is nothing translucent; nullopt when no background is published or it cannot be read (a pixmap
// freed meanwhile). No X error escapes.
std::optional<std::vector<BackgroundPiece>> rootBackgroundUnder(GdkWindow* window, GdkPoint origin,
                                                                cairo_surface_t* picture);

// Calls `changed` whenever the published background of `screen`'s root window changes, for as
// long as it lives.
class RootBackgroundWatch {
  public:
    RootBackgroundWatch(GdkScreen* screen, std::function<void()> changed);
    ~RootBackgroundWatch();
    RootBackgroundWatch(const RootBackgroundWatch&) = delete;
    RootBackgroundWatch& operator=(const RootBackgroundWatch&) = delete;

  private:
    static GdkFilterReturn onEvent(GdkXEvent* event, GdkEvent*, gpointer self);

    GdkWindow* root_;
    std::function<void()> changed_;
};

} // namespace tirelo::desktop
