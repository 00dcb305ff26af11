/*
 * Lets SIGINT and SIGTERM be read from a descriptor instead of interrupting the program. make()
 * blocks both in the calling thread, then opens a signalfd for them, which takePending() reads one
 * signal at a time. The destructor drains what is left before it restores the earlier mask, in
 * whichever thread it runs.
 */
#include "system/stop_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace tirelo {
namespace {

sigset_t stopSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

Result<StopSignals> StopSignals::make() {
    const sigset_t signals = stopSignalSet();
    sigset_t previous;
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &signals, &previous); error != 0) {
        return Failure{"cannot block the stop signals: " + errorText(error)};
    }
    Descriptor fd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd) {
        // Copied first, as the calls below may overwrite errno.
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return Failure{"cannot receive the stop signals: " + errorText(error)};
    }
    return StopSignals(previous, std::move(fd));
}

// The source keeps no descriptor, so its destructor leaves the mask alone.
StopSignals::StopSignals(StopSignals&& other) noexcept
    : previousMask_(other.previousMask_), fd_(std::move(other.fd_)) {}

StopSignals::~StopSignals() {
    if (!fd_) {
        return; // moved from
    }
    // A signal still pending would strike as soon as it is unblocked.
    while (takePending()) {
    }
    fd_.reset();
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

// False when nothing is pending: the descriptor is non-blocking, so the read fails at once.
bool StopSignals::takePending() {
    signalfd_siginfo info{};
    const ssize_t got = ::read(fd_.get(), &info, sizeof info);
    return got == static_cast<ssize_t>(sizeof info);
}

} // namespace tirelo
