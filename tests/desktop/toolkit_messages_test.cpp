// What the toolkit says when the display goes away becomes one line of ours and status 2,
// whichever of its messages it was; its other messages stay off the error stream.

#include "desktop/toolkit_messages.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>

namespace tirelo::desktop {
namespace {

// GDK's Wayland backend ends the process after any of these, depending on where its event
// loop was when the compositor went: sending, reading or dispatching.
TEST(ToolkitMessages, EveryWayTheCompositorGoesIsOneLineAndStatus2) {
    const char* const goneMessages[] = {
        "Error flushing display: Broken pipe",
        "Error reading events from display: Connection reset by peer",
        "Error 32 (Broken pipe) dispatching to Wayland display.",
        "Lost connection to Wayland compositor.",
    };
    for (const char* message : goneMessages) {
        SCOPED_TRACE(message);
        EXPECT_EXIT(
            {
                keepToolkitQuiet(false, std::cerr);
                endWhenTheDisplayGoes(nullptr, "wayland-9");
                g_log("Gdk", G_LOG_LEVEL_MESSAGE, "%s", message);
                ::_exit(0);
            },
            testing::ExitedWithCode(2), "^tirelo-widgets: the display wayland-9 went away\n$");
    }
}

TEST(ToolkitMessages, OtherMessagesAreKeptQuietUnlessVerbose) {
    const auto logOthers = [](bool verbose) {
        keepToolkitQuiet(verbose, std::cerr);
        endWhenTheDisplayGoes(nullptr, "wayland-9");
        g_log("Gdk", G_LOG_LEVEL_WARNING, "Error flushing display: Broken pipe");
        g_log("Gtk", G_LOG_LEVEL_MESSAGE, "Error reading events from display");
        g_log("Gdk", G_LOG_LEVEL_MESSAGE, "Lost focus\x1b[2J");
        ::_exit(0);
    };
    EXPECT_EXIT(logOthers(false), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(logOthers(true), testing::ExitedWithCode(0),
                "toolkit: Gdk: Error flushing display: Broken pipe\n"
                "toolkit: Gtk: Error reading events from display\n"
                "toolkit: Gdk: Lost focus\\\\x1b\\[2J\n");
}

} // namespace
} // namespace tirelo::desktop
