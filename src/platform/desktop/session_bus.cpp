/*
 * Finds the session bus's address without connecting to it: a non-empty DBUS_SESSION_BUS_ADDRESS
 * is returned unchecked, and otherwise the bus socket in the runtime folder counts only if its
 * path exists.
 */
#include "session_bus.h"

#include <unistd.h>

#include <cstdlib>

namespace tirelo::desktop {

std::optional<std::string> sessionBusAddress() {
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        named != nullptr && *named != '\0') {
        return named;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return std::nullopt;
    }
    const std::string socket = std::string(runtime) + "/bus";
    if (::access(socket.c_str(), F_OK) != 0) {
        return std::nullopt;
    }
    return "unix:path=" + socket;
}

} // namespace tirelo::desktop
