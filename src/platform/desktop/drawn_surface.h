#pragma once

#include <cairo.h>

#include "desktop/desktop_widgets.h"

namespace tirelo::desktop {

// A new cairo image surface over `image`'s pixels (not a copy: it keeps them), at its device
// scale, to draw from only. The caller owns it. Null when cairo cannot make it (out of memory):
// the caller keeps the picture it has.
cairo_surface_t* surfaceOf(const DrawnImage& image);

} // namespace tirelo::desktop
