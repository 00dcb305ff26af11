#pragma once

// The display's monitors as the placement sees them.

#include <gdk/gdk.h>

#include <vector>

#include "desktop/placement.h"

namespace tirelo::desktop {

// Every monitor of `display`, in GDK's order, with its identity: on X11 the connector's name
// (RandR output); on Wayland the output's make and model. Monitors that would share an identity
// get "#2", "#3"... after the first.
std::vector<Monitor> monitorsOf(GdkDisplay* display);

// The primary monitor's index: on X11 the RandR primary output; on Wayland, which has no such
// notion, the first output the compositor announced. 0 when there is none.
std::size_t primaryMonitor(GdkDisplay* display);

} // namespace tirelo::desktop
