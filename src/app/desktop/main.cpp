// The desktop host's own executable, started by `tirelo-widgets desktop` with its arguments.
// It alone links GTK; the drawing commands live in `tirelo-widgets`.

#include <csignal>
#include <iostream>

#include "app/commands/command_line.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    return tirelo::runCommandLine(argc, argv, std::cout, std::cerr, tirelo::addDesktopCommand);
}
