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
    // Without it (no signalfd), the host still runs, and the signals keep their usual effect.
    const tirelo::Result<tirelo::StopSignals> stop = tirelo::StopSignals::make();
    const int stopDescriptor = stop ? stop->descriptor() : -1;
    std::signal(SIGPIPE, SIG_IGN);
    return tirelo::runCommandLine(argc, argv, std::cout, std::cerr,
                                  [stopDescriptor](CLI::App& app, tirelo::ChosenCommand& chosen) {
                                      tirelo::addDesktopCommand(app, chosen, stopDescriptor);
                                  });
}
