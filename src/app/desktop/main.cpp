// The desktop host's own executable, started by `tirelo-widgets desktop` with its arguments.
// It alone links GTK; the drawing commands live in `tirelo-widgets`.

#include <csignal>
#include <iostream>

#include "app/commands/command_line.h"
#include "app/desktop/desktop_command.h"
#include "system/stop_signals.h"

int main(int argc, char** argv) {
    // Before anything else: a stop signal from now on waits on a descriptor until the widgets'
    // loop reads it, so that even the earliest one ends the program cleanly, with status 0.
    const tirelo::StopSignals stop;
    std::signal(SIGPIPE, SIG_IGN);
    return tirelo::runCommandLine(argc, argv, std::cout, std::cerr,
                                  [&stop](CLI::App& app, tirelo::ChosenCommand& chosen) {
                                      tirelo::addDesktopCommand(app, chosen, stop.descriptor());
                                  });
}
