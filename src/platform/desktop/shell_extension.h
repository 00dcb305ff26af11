#pragma once

// The channel to the GNOME Shell extension that started this program as its Wayland client
// (org.tirelo.Widgets.Shell at /org/tirelo/Widgets on the session bus, served by the shell): it
// puts each widget window where this program says (a Wayland client cannot place its own
// windows), tells where a dragged one was dropped, and gives the monitors as the shell lays them
// out, with their work areas, which GDK does not know on Wayland. Windows are named by their
// titles; places cross in the shell's pixels (desktop/shell_monitors.h).

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/placement.h"
#include "desktop/shell_monitors.h"

namespace tirelo::desktop {

class ShellExtension {
  public:
    struct Events {
        std::function<void(const std::string& title, Point corner)> dropped;
        std::function<void()> monitorsChanged;
    };

    // Nothing when the extension does not answer on the session bus.
    static std::unique_ptr<ShellExtension> connect(Events events, std::ostream& err);
    ~ShellExtension();
    ShellExtension(const ShellExtension&) = delete;
    ShellExtension& operator=(const ShellExtension&) = delete;

    // The window titled `title` goes to `corner`, in points on the monitors as the last
    // applyMonitors() gave them; it is kept there and on the desktop from its first frame on.
    void place(const std::string& title, Point corner);
    // GDK's `monitors` with the areas and work areas the shell gives them, in points (left as
    // they are when the extension does not answer).
    void applyMonitors(std::vector<Monitor>& monitors);

  private:
    ShellExtension(GDBusConnection* bus, Events events, std::ostream& err);
    GVariant* call(const char* method, GVariant* parameters, const GVariantType* replyType);
    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* signal, GVariant* parameters, gpointer self);

    GDBusConnection* bus_;
    Events events_;
    std::ostream& err_;
    guint subscription_ = 0;
    bool complained_ = false;
    std::vector<ShellMonitor> monitors_; // as the shell gave them last
};

} // namespace tirelo::desktop
