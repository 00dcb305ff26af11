/*
 * Execs another program with the two stop signals blocked, relying on the signal mask surviving
 * the exec.
 */
#include "app/commands/desktop_exec.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tirelo {

void execDesktopHost(const char* program, char* const* argv) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &stops, &previous);
    ::execv(program, argv);
    // Kept because restoring the mask may overwrite errno.
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
}

} // namespace tirelo
