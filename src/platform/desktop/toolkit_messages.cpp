#include "desktop/toolkit_messages.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "base/messages.h"

namespace tirelo::desktop {
namespace {

std::ostream* messages = nullptr;
bool showMessages = false;
std::string displayName;

[[noreturn]] void displayGone() {
    // Written at once in one call: the process ends right after, without unwinding.
    const std::string line =
        std::string(programName) + ": the display " + oneLine(displayName) + " went away\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nothing more can be said.
    }
    ::_exit(2);
}

// GDK's Wayland backend says one of these when the compositor is gone, then ends the process
// with status 1. Which one depends on where its event loop was: "Error flushing display:
// Broken pipe", "Error reading events from display: …", "Error 32 (Broken pipe) dispatching
// to Wayland display.", "Lost connection to Wayland compositor."
bool saysTheCompositorIsGone(std::string_view text) {
    const bool anError =
        text.starts_with("Error ") && text.find("display") != std::string_view::npos;
    return anError || text.find("Wayland compositor") != std::string_view::npos;
}

int onX11InputOutputError(Display*) {
    displayGone();
}

// Every message of GLib, GDK and GTK, whether logged the old way or with fields, comes here.
GLogWriterOutput onMessage(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    const char* domain = nullptr;
    std::string_view text;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        const auto* value = static_cast<const char*>(fields[i].value);
        if (key == "GLIB_DOMAIN") {
            domain = value;
        } else if (key == "MESSAGE" && value != nullptr) {
            text = fields[i].length < 0
                       ? std::string_view(value)
                       : std::string_view(value, static_cast<std::size_t>(fields[i].length));
        }
    }
    if (!displayName.empty() && (level & G_LOG_LEVEL_MESSAGE) != 0 && domain != nullptr &&
        std::string_view(domain) == "Gdk" && saysTheCompositorIsGone(text)) {
        displayGone();
    }
    // Debugging and information messages only when G_MESSAGES_DEBUG asks for them.
    const bool wanted = (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) == 0 ||
                        !g_log_writer_default_would_drop(level, domain);
    if (showMessages && wanted && messages != nullptr) {
        *messages << "toolkit: " << oneLine(domain != nullptr ? domain : "") << ": "
                  << oneLine(text) << '\n'
                  << std::flush;
    }
    return G_LOG_WRITER_HANDLED;
}

} // namespace

// Before the first message: GLib lets the writer be set only once.
void keepToolkitQuiet(bool verbose, std::ostream& err) {
    messages = &err;
    showMessages = verbose;
    g_log_set_writer_func(onMessage, nullptr, nullptr);
}

void endWhenTheDisplayGoes(GdkDisplay* display, const std::string& name) {
    displayName = name;
    if (GDK_IS_X11_DISPLAY(display)) {
        XSetIOErrorHandler(onX11InputOutputError);
    }
}

} // namespace tirelo::desktop
