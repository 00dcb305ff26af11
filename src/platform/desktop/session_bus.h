#pragma once

// The session bus that the session names: DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus when it exists. Never one started for the asking.

#include <optional>
#include <string>

namespace tirelo::desktop {

// Its address ("unix:path=/run/user/1000/bus"); nullopt when the session names none.
std::optional<std::string> sessionBusAddress();

} // namespace tirelo::desktop
