#pragma once

#include <cairo.h>

#include "desktop/desktop_widgets.h"

namespace tirelo::desktop {

// A new cairo image surface over `image`'s pixels (not a copy: it keeps them), at its device
// scale, to draw from only. The caller owns it.
cairo_surface_t* surfaceOf(const DrawnImage& image);

} // namespace tirelo::desktop
