#pragma once

// How the commands of `tirelo-widgets` plug into the command line. Each command lives in its
// own file with one registration function that adds its subcommand and, when that subcommand is
// chosen, leaves the work to run in the `ChosenCommand`. Register a new command by adding its
// function to the list in command_line.cpp.

#include <functional>
#include <ostream>
#include <string_view>

#include <CLI/CLI.hpp>

#include "base/messages.h"

namespace tirelo {

enum ExitStatus : int { exitSuccess = 0, exitRejected = 1, exitFailure = 2 };

struct CommandOutput {
    std::ostream& out;
    std::ostream& err;
    // The descriptor behind `out` when it is the process's standard output, else -1: a command
    // that must never wait for its reader writes its report there without blocking.
    int outDescriptor = -1;
};

// What the parsed command line asks to run.
struct ChosenCommand {
    std::function<int(const CommandOutput&)> run;
};

// Prints "tirelo-widgets: MESSAGE" as one line on the error stream (control characters escaped).
void reportError(const CommandOutput& io, std::string_view message);

// Registers a program's commands, in the order its `--help` lists them.
using AddCommands = std::function<void(CLI::App&, ChosenCommand&)>;

void addRenderCommand(CLI::App& app, ChosenCommand& chosen);
void addListCommand(CLI::App& app, ChosenCommand& chosen);
void addCheckCommand(CLI::App& app, ChosenCommand& chosen);
void addSampleCommand(CLI::App& app, ChosenCommand& chosen);
inline constexpr std::string_view desktopDescription =
    "Show the widgets on the desktop (X11, or Wayland with layer-shell) and keep them up to date: "
    "drawn again at the reload date and whenever the data files change. Drag a widget with the "
    "primary button to move it. Stops cleanly on SIGINT or SIGTERM.";

// `desktop` in `tirelo-widgets`: starts the desktop host's own executable with the arguments,
// so that the drawing commands never load the desktop toolkit.
void addDesktopLauncher(CLI::App& app, ChosenCommand& chosen);

} // namespace tirelo
