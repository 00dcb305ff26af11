// The commands module's entry, which the program's front (main.cpp) calls with its arguments.

#include <malloc.h>

#include <csignal>
#include <iostream>

#include "app/commands/command_line.h"

extern "C" __attribute__((visibility("default"))) int tirelo_widgets_run(int argc, char** argv) {
    // Each widget allocates and frees pictures of a few megabytes. Serving them from the heap
    // and keeping freed memory there, rather than mapping fresh pages from the kernel each time
    // and handing them back, saves the page faults (about 5 ms of a three-widget render here).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // A reader of the output that goes away (`render | head -1`) must not stop the drawing: a
    // write to it then fails with EPIPE, which the program ignores, instead of killing it.
    std::signal(SIGPIPE, SIG_IGN);
    return tirelo::runCommandLine(argc, argv, std::cout, std::cerr);
}
