#include "app/watch/watch_waiter.h"

#include <poll.h>

#include <cerrno>

#include "timeline/data_files.h"

namespace tirelo {
namespace {

timespec timespecOf(std::chrono::nanoseconds duration) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(duration);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>((duration - seconds).count())};
}

Failure cannotWait() {
    return Failure{"cannot wait for changes: " + errorText(errno)};
}

} // namespace

Result<std::unique_ptr<WatchWaiter>> WatchWaiter::make(const std::filesystem::path& dataFolder) {
    Result<StopSignals> stopSignals = StopSignals::make();
    if (!stopSignals) {
        return Failure{stopSignals.reason()};
    }
    Result<FolderWatch> folderWatch =
        FolderWatch::make(dataFolder, {snapshotFileName, mascotFileName});
    if (!folderWatch) {
        return Failure{folderWatch.reason()};
    }
    Result<ReloadTimer> timer = ReloadTimer::make();
    if (!timer) {
        return Failure{timer.reason()};
    }
    return std::unique_ptr<WatchWaiter>(new WatchWaiter(
        std::move(stopSignals).value(), std::move(folderWatch).value(), std::move(timer).value()));
}

// Waits for a writer to finish: until its file is closed or renamed into place, or it paused
// for `debounce`, or `longestBurst` in all.
Result<WakeReason> WatchWaiter::settle() {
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
            return cannotWait();
        }
        if (count == 0) {
            return WakeReason::dataChanged;
        }
        if ((ready[0].revents & POLLIN) && stopSignals_.takePending()) {
            return WakeReason::stopRequested;
        }
        if ((ready[1].revents & POLLIN) && folderWatch_.readEvents() == FolderChange::complete) {
            return WakeReason::dataChanged;
        }
    }
}

Result<WakeReason> WatchWaiter::wait(WatchLoop::Deadline deadline) {
    if (Status armed = timer_.arm(deadline); !armed) {
        return Failure{armed.reason()};
    }
    for (;;) {
        pollfd ready[] = {{stopSignals_.descriptor(), POLLIN, 0},
                          {folderWatch_.descriptor(), POLLIN, 0},
                          {timer_.descriptor(), POLLIN, 0}};
        if (::ppoll(ready, 3, nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return cannotWait();
        }
        if ((ready[0].revents & POLLIN) && stopSignals_.takePending()) {
            return WakeReason::stopRequested;
        }
        if (ready[1].revents & POLLIN) {
            switch (folderWatch_.readEvents()) {
            case FolderChange::complete:
                return WakeReason::dataChanged;
            case FolderChange::writing:
                return settle();
            case FolderChange::none:
                break;
            }
        }
        if (ready[2].revents & POLLIN) {
            timer_.drain();
            return WakeReason::reloadDue;
        }
    }
}

} // namespace tirelo
