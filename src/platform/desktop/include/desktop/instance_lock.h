#pragma once

// One desktop host per display and user: a lock named after the user and the display's identity,
// so that every spelling of one display (":45", ":045.0", "unix:45"; a Wayland socket by name or
// by path) finds the same lock, whatever folders the environment names. Taken before anything
// else is started.

#include <map>
#include <optional>
#include <string>

#include "base/result.h"

namespace tirelo::desktop {

// The display the toolkit will open, from the environment as it reads it: the backends
// GDK_BACKEND allows (Wayland first), the Wayland socket WAYLAND_DISPLAY names (by default
// "wayland-0", in XDG_RUNTIME_DIR unless it is a path) when it exists, else the X11 DISPLAY.
struct DisplayIdentity {
    std::string name; // as the user spelled it, for messages
    std::string key;  // the same for every spelling of one display, usable in a file name
};
using Variables = std::map<std::string, std::string>;
std::optional<DisplayIdentity> displayIdentity(const Variables& environment);

// Holds the lock for as long as it lives; the kernel lets it go when the process ends.
class InstanceLock {
  public:
    // Takes the lock of `identity` for this user: an abstract Unix socket named after the user
    // id and the display's identity, which no folder or environment variable can move. Fails
    // when a process holds it ("the widgets are already on display NAME (process PID)") or no
    // socket can be made.
    static Result<InstanceLock> take(const DisplayIdentity& identity);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

    // The socket's name, "@" for its leading zero byte: "@tirelo-widgets-desktop.1000.x11-45".
    const std::string& name() const { return name_; }

  private:
    InstanceLock(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_ = -1;
    std::string name_;
};

// The environment of this process, for the functions above.
Variables currentEnvironment();

} // namespace tirelo::desktop
