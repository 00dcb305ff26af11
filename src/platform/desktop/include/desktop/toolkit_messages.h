#pragma once

// What the toolkit would print on its own, kept to the program's own lines.

#include <ostream>
#include <string>

// GDK's own type, declared here so that users of this header need not see GTK.
typedef struct _GdkDisplay GdkDisplay;

namespace tirelo::desktop {

// Keeps GLib, GDK and GTK messages (warnings, criticals) off the error stream; with `verbose`
// they are shown, escaped, after "toolkit: ". Before gtk_init.
void keepToolkitQuiet(bool verbose, std::ostream& err);

// Once the display is open: when it goes away (the X server or the Wayland compositor ends),
// the program says so in one line naming `name` and ends at once with status 2, instead of the
// toolkit's own message and status 1.
void endWhenTheDisplayGoes(GdkDisplay* display, const std::string& name);

} // namespace tirelo::desktop
