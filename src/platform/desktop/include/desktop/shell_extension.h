#pragma once

// The GNOME Shell extension that shows the widgets on GNOME on Wayland: it starts
// `tirelo-widgets desktop` as a Wayland client of the shell (saying so in the child's
// environment) and keeps its windows on the desktop, which a Wayland client cannot do itself.

namespace tirelo::desktop {

// The extension started this process (TIRELO_WIDGETS_SHELL_EXTENSION in its environment).
bool startedByShellExtension();

// The extension is enabled in this session and shows the widgets itself: it answers on the
// session bus. False without a session bus, or when the shell does not answer within a moment.
bool shellExtensionShowsWidgets();

} // namespace tirelo::desktop
