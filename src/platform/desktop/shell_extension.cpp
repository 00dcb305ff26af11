/*
 * Talks to the GNOME Shell extension with blocking D-Bus calls, and turns its signals into
 * callbacks. A "Monitors" call that gets an answer proves that the extension is there, and
 * connect() builds the object only after that. applyMonitors() stores the shell's layout in
 * monitors_, which place() and onSignal() use to convert between points and shell pixels, so it
 * has to run before either can convert and again after the monitors change.
 */
#include "shell_extension.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/messages.h"
#include "desktop/shell_extension.h"
#include "session_bus.h"

namespace tirelo::desktop {
namespace {

constexpr const char* shellName = "org.gnome.Shell";
constexpr const char* objectPath = "/org/tirelo/Widgets";
constexpr const char* interfaceName = "org.tirelo.Widgets.Shell";
// The shell answers at once; a shell that hangs must not hold the widgets up for long.
constexpr int callTimeout = 2000;

// The session's own bus; null without one.
GDBusConnection* sessionBus() {
    const std::optional<std::string> address = sessionBusAddress();
    if (!address) {
        return nullptr;
    }
    // Opens a connection of its own, not GLib's shared one, so the callers may close it.
    return g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// One array of monitors, each with eight integers (x, y, width and height of the area, then of the
// work area) and the scale as a double.
constexpr const char* monitorsType = "(a(iiiiiiiid))";

// Asks the extension for the monitors: the call that tells whether it is there.
GVariant* askMonitors(GDBusConnection* bus, GError** error) {
    // Without auto-start, asking does not launch a shell that is not running; a reply of another
    // type is an error and gives null.
    return g_dbus_connection_call_sync(
        bus, shellName, objectPath, interfaceName, "Monitors", nullptr,
        G_VARIANT_TYPE(monitorsType), G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeout, nullptr, error);
}

Rect rectOf(const gint32 (&box)[4]) {
    return {static_cast<double>(box[0]), static_cast<double>(box[1]), static_cast<double>(box[2]),
            static_cast<double>(box[3])};
}

} // namespace

bool startedByShellExtension() {
    const char* marker = std::getenv("TIRELO_WIDGETS_SHELL_EXTENSION");
    return marker != nullptr && *marker != '\0';
}

bool shellExtensionShowsWidgets() {
    GDBusConnection* bus = sessionBus();
    if (bus == nullptr) {
        return false;
    }
    GVariant* reply = askMonitors(bus, nullptr);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return reply != nullptr;
}

std::unique_ptr<ShellExtension> ShellExtension::connect(Events events, std::ostream& err) {
    GDBusConnection* bus = sessionBus();
    if (bus == nullptr) {
        return nullptr;
    }
    GVariant* reply = askMonitors(bus, nullptr);
    if (reply == nullptr) {
        g_object_unref(bus);
        return nullptr;
    }
    g_variant_unref(reply);
    return std::unique_ptr<ShellExtension>(new ShellExtension(bus, std::move(events), err));
}

// The subscription holds a bare `this`, so the object must stay in place until the destructor
// unsubscribes; signals arrive through the main context of the thread that builds it.
ShellExtension::ShellExtension(GDBusConnection* bus, Events events, std::ostream& err)
    : bus_(bus), events_(std::move(events)), err_(err) {
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, shellName, interfaceName, nullptr, objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onSignal, this, nullptr);
}

ShellExtension::~ShellExtension() {
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

// A call that fails is said once: the widgets then stay where the shell put them.
GVariant* ShellExtension::call(const char* method, GVariant* parameters,
                               const GVariantType* replyType) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, shellName, objectPath, interfaceName, method, parameters, replyType,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeout, nullptr, &error);
    if (reply == nullptr) {
        if (!complained_) {
            err_ << programName << ": the GNOME Shell extension does not answer ("
                 << oneLine(error->message) << "): the widgets stay where they are\n";
            complained_ = true;
        }
        g_error_free(error);
    }
    return reply;
}

// The conversion uses the layout last stored; with none stored yet the corner goes out unscaled.
// With a scale 2 monitor at x = 1920, a corner at x = 2020 is sent as 1920 + 100 * 2 = 2120.
void ShellExtension::place(const std::string& title, Point corner) {
    const Point pixels = toShellPixels(corner, monitors_);
    GVariant* reply =
        call("Place",
             g_variant_new("(sii)", title.c_str(), static_cast<int>(std::lround(pixels.x)),
                           static_cast<int>(std::lround(pixels.y))),
             nullptr);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
}

void ShellExtension::applyMonitors(std::vector<Monitor>& monitors) {
    GVariant* reply = call("Monitors", nullptr, G_VARIANT_TYPE(monitorsType));
    // Without an answer the old layout stays, so place() goes on converting with it.
    if (reply == nullptr) {
        return;
    }
    monitors_.clear();
    GVariantIter* list = nullptr;
    g_variant_get(reply, monitorsType, &list);
    gint32 area[4];
    gint32 work[4];
    double scale = 1;
    while (g_variant_iter_next(list, "(iiiiiiiid)", &area[0], &area[1], &area[2], &area[3],
                               &work[0], &work[1], &work[2], &work[3], &scale)) {
        // Later conversions divide by the scale, so an entry whose scale is zero or less is left
        // out.
        if (scale > 0) {
            monitors_.push_back({rectOf(area), rectOf(work), scale});
        }
    }
    g_variant_iter_free(list);
    g_variant_unref(reply);
    applyShellMonitors(monitors, monitors_);
}

void ShellExtension::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* signal, GVariant* parameters, gpointer self) {
    auto* shell = static_cast<ShellExtension*>(self);
    const std::string_view name(signal);
    // The type is checked first because g_variant_get() needs the value to match its format.
    if (name == "Dropped" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sii)"))) {
        // Borrowed from `parameters` through "&s": not freed here, and valid only while the signal
        // is handled.
        const gchar* title = nullptr;
        gint32 x = 0;
        gint32 y = 0;
        g_variant_get(parameters, "(&sii)", &title, &x, &y);
        if (shell->events_.dropped) {
            const Point pixels{static_cast<double>(x), static_cast<double>(y)};
            shell->events_.dropped(title, fromShellPixels(pixels, shell->monitors_));
        }
    } else if (name == "MonitorsChanged" && shell->events_.monitorsChanged) {
        // monitors_ is still the old layout here; it changes only when applyMonitors() is called.
        shell->events_.monitorsChanged();
    }
}

} // namespace tirelo::desktop
