#include "app/watch/watch_waiter.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "timeline/data_files.h"

namespace tirelo {
namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

timespec timespecOf(std::chrono::nanoseconds duration) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(duration);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>((duration - seconds).count())};
}

// Drains a descriptor that is ready, so that the next poll sleeps again.
void drain(int fd) {
    std::uint64_t ignored[8];
    while (::read(fd, ignored, sizeof ignored) > 0) {
    }
}

} // namespace

WatchWaiter::WatchWaiter(const std::filesystem::path& dataFolder)
    : folderWatch_(dataFolder, {snapshotFileName, mascotFileName}),
      timer_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!timer_) {
        fail("cannot make the reload timer");
    }
}

void WatchWaiter::armTimer(WatchLoop::Deadline deadline) {
    itimerspec setting{};
    int flags = 0;
    if (deadline) {
        setting.it_value = timespecOf(deadline->time_since_epoch());
        if (setting.it_value.tv_sec <= 0 && setting.it_value.tv_nsec <= 0) {
            setting.it_value.tv_nsec = 1; // zero would disarm: the date has long passed
        }
        flags = TFD_TIMER_ABSTIME;
    }
    drain(timer_.get());
    if (::timerfd_settime(timer_.get(), flags, &setting, nullptr) != 0) {
        fail("cannot set the reload timer");
    }
}

// Waits for the writer to pause: `debounce` without events, at most `longestBurst` in all.
WakeReason WatchWaiter::settle() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto left = longestBurst - (std::chrono::steady_clock::now() - start);
        if (left <= std::chrono::nanoseconds::zero()) {
            return WakeReason::dataChanged;
        }
        const timespec timeout = timespecOf(std::min<std::chrono::nanoseconds>(debounce, left));
        pollfd ready[] = {{stopSignals_.descriptor(), POLLIN, 0},
                          {folderWatch_.descriptor(), POLLIN, 0}};
        const int count = ::ppoll(ready, 2, &timeout, nullptr);
        if (count < 0 && errno != EINTR) {
            fail("cannot wait for changes");
        }
        if (count == 0) {
            return WakeReason::dataChanged;
        }
        if ((ready[0].revents & POLLIN) && stopSignals_.takePending()) {
            return WakeReason::stopRequested;
        }
        if (ready[1].revents & POLLIN) {
            folderWatch_.readEvents();
        }
    }
}

WakeReason WatchWaiter::wait(WatchLoop::Deadline deadline) {
    armTimer(deadline);
    for (;;) {
        pollfd ready[] = {{stopSignals_.descriptor(), POLLIN, 0},
                          {folderWatch_.descriptor(), POLLIN, 0},
                          {timer_.get(), POLLIN, 0}};
        if (::ppoll(ready, 3, nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot wait for changes");
        }
        if ((ready[0].revents & POLLIN) && stopSignals_.takePending()) {
            return WakeReason::stopRequested;
        }
        if ((ready[1].revents & POLLIN) && folderWatch_.readEvents()) {
            return settle();
        }
        if (ready[2].revents & POLLIN) {
            drain(timer_.get());
            return WakeReason::reloadDue;
        }
    }
}

} // namespace tirelo
