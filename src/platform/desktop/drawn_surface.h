#pragma once

#include <cairo.h>

#include "desktop/desktop_widgets.h"

namespace tirelo::desktop {

// A new cairo image surface holding a copy of `image`'s pixels, at its device scale. The caller
// owns it.
cairo_surface_t* surfaceOf(const DrawnImage& image);

} // namespace tirelo::desktop
