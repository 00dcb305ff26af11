#pragma once

// `tirelo-widgets desktop`, as the desktop host's own executable reads it.

#include "app/commands/commands.h"

namespace tirelo {

// Registers the `desktop` command. SIGINT and SIGTERM wait on `stopDescriptor` (blocked from the
// first instant of the process), which ends the command with status 0.
void addDesktopCommand(CLI::App& app, ChosenCommand& chosen, int stopDescriptor);

} // namespace tirelo
