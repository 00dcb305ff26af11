#pragma once

#include <iosfwd>

#include "app/commands/commands.h"

namespace tirelo {

// The whole `tirelo-widgets` program, in process: parses `argv`, runs the chosen command,
// writes its report to `out` and its errors (one line each) to `err`, and returns the exit
// status: 0 success, 1 a rejected input, 2 a usage or I/O error. Never throws.
int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The same for a program that takes only the commands `addCommands` registers (the desktop
// host's own executable).
int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   const AddCommands& addCommands);

} // namespace tirelo
