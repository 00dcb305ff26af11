/*
 * Runs a function in a forked child and holds that child through a pidfd, which can be polled
 * beside other descriptors and signalled. Waiting and killing both end in reap(), which collects
 * the exit status and keeps it, so later calls on the same object return it without touching the
 * process. An object that still holds a child kills and reaps it when destroyed or assigned over.
 */
#include "system/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

namespace tirelo {

Result<ChildProcess> ChildProcess::fork(const std::function<void()>& inChild) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return Failure{Code::gone, "cannot start a process: " + errorText(errno)};
    }
    if (pid == 0) {
        inChild();
        ::_exit(127);
    }
    // Closed on exec by the kernel itself.
    Descriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd) {
        // Saved first, because kill() and waitpid() may overwrite errno.
        const int error = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return Failure{Code::gone, "cannot hold a process: " + errorText(error)};
    }
    return ChildProcess(pid, std::move(pidfd));
}

// The source is left with pid -1, so its destructor does not kill the child that moved.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0) {
            (void)kill();
        }
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        (void)kill();
    }
}

int ChildProcess::reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be given to another process, so it must not be waited for again.
    pid_ = -1;
    pidfd_.reset();
    status_ = status;
    return status;
}

std::optional<int> ChildProcess::waitWith(std::span<pollfd> others,
                                          std::optional<Clock::time_point> deadline) {
    if (pid_ <= 0) {
        return status_;
    }
    std::vector<pollfd> ready;
    ready.reserve(others.size() + 1);
    ready.push_back({pidfd_.get(), POLLIN, 0});
    ready.insert(ready.end(), others.begin(), others.end());
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on a timeout of 0; a
            // deadline already past gives 0, one look without waiting.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                left.count(), 0, std::numeric_limits<int>::max()));
        }
        const int count = ::poll(ready.data(), ready.size(), timeout);
        if (count < 0 && errno != EINTR) {
            return std::nullopt; // cannot wait: as if the deadline had come
        }
        for (std::size_t i = 1; i < ready.size(); ++i) {
            others[i - 1].revents = ready[i].revents;
        }
        // The child goes before the others: when both are ready its status is returned, with their
        // revents already filled in.
        if (count > 0 && (ready[0].revents & POLLIN)) {
            return reap();
        }
        if (count > 0) {
            return std::nullopt; // one of the others
        }
        // A timeout clamped to the largest int can run out before the deadline, so the clock
        // decides.
        if (count == 0 && timeout >= 0 && Clock::now() >= *deadline) {
            return std::nullopt;
        }
    }
}

std::optional<int> ChildProcess::waitUntil(Clock::time_point deadline) {
    return waitWith({}, deadline);
}

int ChildProcess::kill() {
    if (pid_ <= 0) {
        return status_;
    }
    ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
    return reap();
}

std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const bool stopped = signal == SIGKILL || signal == SIGTERM || signal == SIGINT;
        return std::string(stopped ? "was killed" : "crashed") + " (signal " +
               std::to_string(signal) + ")";
    }
    return "ended (status " + std::to_string(WEXITSTATUS(status)) + ")";
}

} // namespace tirelo
