#pragma once

// The shape of an X11 window without a compositor, where transparent pixels would show black.

#include <cairo.h>
#include <gdk/gdk.h>

namespace tirelo::desktop {

// Shapes `window` to the pixels of `picture` that are at least half opaque, in device pixels
// (GDK's own shapes are made of whole points, which leaves steps in the corners at 2× and
// more). The window must be realized.
void shapeToOpaquePixels(GdkWindow* window, cairo_surface_t* picture);

// Removes the shape: with a compositor, the alpha channel does it.
void removeShape(GdkWindow* window);

} // namespace tirelo::desktop
