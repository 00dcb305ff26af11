#include "system/stop_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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

StopSignals::StopSignals() {
    const sigset_t signals = stopSignalSet();
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &signals, &previousMask_); error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot block the stop signals");
    }
    fd_.reset(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw std::system_error(error, std::generic_category(), "cannot receive the stop signals");
    }
}

StopSignals::~StopSignals() {
    // A signal still pending would strike as soon as it is unblocked.
    while (takePending()) {
    }
    fd_.reset();
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool StopSignals::takePending() {
    signalfd_siginfo info{};
    const ssize_t got = ::read(fd_.get(), &info, sizeof info);
    return got == static_cast<ssize_t>(sizeof info);
}

} // namespace tirelo
