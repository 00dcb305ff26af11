#pragma once

// Reading window properties on X11, with no X error escaping (a window may go at any time).

#include <gdk/gdk.h>

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace tirelo::desktop {

// The items of a 32-bit property of `type` (atoms, windows, cardinals); empty when missing.
std::vector<unsigned long> listProperty(GdkDisplay* display, Window window, const char* name,
                                        Atom type);

// An 8-bit property of `type` (a string); nullopt when missing.
std::optional<std::string> textProperty(GdkDisplay* display, Window window, const char* name,
                                        Atom type);

} // namespace tirelo::desktop
