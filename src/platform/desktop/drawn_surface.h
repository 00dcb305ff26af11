#pragma once

#include <cairo.h>

#include "desktop/desktop_widgets.h"

// GDK's window type, declared as GDK does, so that users of this header need not see GTK.
using GdkWindow = struct _GdkWindow;

namespace tirelo::desktop {

// A new cairo image surface over `image`'s pixels (not a copy: it keeps them), at its device
// scale, to draw from only. The caller owns it. Null when cairo cannot make it (out of memory):
// the caller keeps the picture it has.
cairo_surface_t* surfaceOf(const DrawnImage& image);

// `picture` (an image surface) copied into the display server, beside `window`, at the same
// device scale: an X11 window then paints it without the pixels staying in this process. Null
// when the server cannot hold it: the caller keeps the image.
cairo_surface_t* serverCopyOf(cairo_surface_t* picture, GdkWindow* window);

// The pixels of `picture` as an image surface at its device scale, `width` × `height` pixels:
// the same surface when it is one (a new reference), otherwise read back from the server.
cairo_surface_t* imageOf(cairo_surface_t* picture, int width, int height);

} // namespace tirelo::desktop
