#pragma once

// One desktop host per display: a lock named after the display's identity, so that every
// spelling of one display (":45", ":045.0", "unix:45"; a Wayland socket by name or by path)
// finds the same lock. Taken before anything else is started.

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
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

// Where the lock lives: XDG_RUNTIME_DIR when it is a folder of ours that no one else can
// write; else a private folder of ours (made when missing), or a failure saying why neither is
// usable.
struct LockFolder {
    std::filesystem::path path;
    std::optional<std::string> runtimeProblem; // why XDG_RUNTIME_DIR was not used
};
Result<LockFolder> lockFolder(const Variables& environment);

// Holds the lock for as long as it lives (and the process, through its descriptor).
class InstanceLock {
  public:
    // Takes the lock of `identity` in `folder`; a failure when another process holds it ("the
    // widgets are already on display NAME") or it cannot be made.
    static Result<InstanceLock> take(const DisplayIdentity& identity,
                                     const std::filesystem::path& folder);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

    const std::filesystem::path& file() const { return file_; }

  private:
    InstanceLock(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
    int fd_ = -1;
    std::filesystem::path file_;
};

// The environment of this process, for the functions above.
Variables currentEnvironment();

} // namespace tirelo::desktop
