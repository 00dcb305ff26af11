#pragma once

// A child process of this one, held by a pidfd: it can be waited for with a deadline through
// poll() (with other descriptors beside it), killed and reaped, and is never left behind: one
// still running when its holder goes is killed and reaped.

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "system/descriptor.h"

namespace tirelo {

class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;

    // Forks; the child runs `inChild`, which should not return (it exits with status 127 when
    // it does): it ends with _exit() or replaces itself with exec. Fails (Code::gone) when no
    // process can be made.
    static Result<ChildProcess> fork(const std::function<void()>& inChild);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills and reaps a child not reaped yet.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Readable once the child has ended (its pidfd).
    int descriptor() const { return pidfd_.get(); }

    // Waits until the child ends, then reaps it and gives its wait status.
    int wait() { return waitWith({}, std::nullopt).value_or(status_); }
    // Waits until the child ends, then reaps it and gives its wait status; nullopt when
    // `deadline` came first. A deadline in the past only looks. Once reaped, the status again.
    std::optional<int> waitUntil(Clock::time_point deadline);
    // Waits until the child ends, one of `others` has an event (set in its `revents`), or
    // `deadline` (nullopt: none) comes, whichever is first. Gives the child's wait status when
    // it ended (it is reaped then), else nullopt.
    std::optional<int> waitWith(std::span<pollfd> others,
                                std::optional<Clock::time_point> deadline);
    // Ends the child with SIGKILL (unless it has ended) and reaps it: its wait status.
    int kill();

  private:
    ChildProcess(pid_t pid, Descriptor pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
    int reap();

    pid_t pid_ = -1; // -1 once reaped
    Descriptor pidfd_;
    int status_ = 0; // once reaped
};

// How a process ended, from its wait status: "was killed (signal 9)", "crashed (signal 11)",
// "ended (status 1)".
std::string howItEnded(int status);

} // namespace tirelo
