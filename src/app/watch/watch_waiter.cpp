/*
 * Turns three descriptors into one WakeReason for each call of wait(). A stop signal or a due
 * reload is answered at once, while file events go through debounce_, which may give a due time
 * that settle() then waits out. A failed system call comes back as an error in the Result.
 */
#include "app/watch/watch_waiter.h"

#include <poll.h>

#include <cerrno>

#include "timeline/data_files.h"

namespace tirelo {
namespace {

// Splits a duration into whole seconds and the rest: 1.25 s becomes 1 s and 250,000,000 ns.
// Rounding down keeps the nanoseconds between 0 and 999,999,999, as ppoll() requires.
timespec timespecOf(std::chrono::nanoseconds duration) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(duration);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>((duration - seconds).count())};
}

// Reads errno, so call it right after the failed call, before another one can change it.
Failure cannotWait() {
    return Failure{"cannot wait for changes: " + errorText(errno)};
}

} // namespace

Result<std::unique_ptr<WatchWaiter>> WatchWaiter::make(const std::filesystem::path& dataFolder) {
    Result<StopSignals> stopSignals = StopSignals::make();
    if (!stopSignals) {
        return stopSignals.error();
    }
    Result<FolderWatch> folderWatch =
        FolderWatch::make(dataFolder, {snapshotFileName, mascotFileName});
    if (!folderWatch) {
        return folderWatch.error();
    }
    Result<ReloadTimer> timer = ReloadTimer::make();
    if (!timer) {
        return timer.error();
    }
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<WatchWaiter>(new WatchWaiter(
        std::move(stopSignals).value(), std::move(folderWatch).value(), std::move(timer).value()));
}

// Waits for a writer to finish: until the files are `due` (the writer paused or the burst
// lasted long enough), sooner when its file is closed or renamed into place.
Result<WakeReason> WatchWaiter::settle(ChangeDebounce::Clock::time_point due) {
    // The reload timer is not polled here: a reload falling due meanwhile needs no answer of its
    // own, since dataChanged leads to a new drawing too.
    for (;;) {
        const auto now = ChangeDebounce::Clock::now();
        if (due <= now) {
            debounce_.clear();
            return WakeReason::dataChanged;
        }
        const timespec timeout = timespecOf(due - now);
        pollfd ready[] = {{stopSignals_.descriptor(), POLLIN, 0},
                          {folderWatch_.descriptor(), POLLIN, 0}};
        // After EINTR both revents are still 0 from the initializer, so the loop just recomputes
        // the remaining time.
        if (::ppoll(ready, 2, &timeout, nullptr) < 0 && errno != EINTR) {
            return cannotWait();
        }
        if ((ready[0].revents & POLLIN) && stopSignals_.takePending()) {
            return WakeReason::stopRequested;
        }
        // Further events may move the due time either way; when the debounce gives none, the
        // earlier one stands.
        if (ready[1].revents & POLLIN) {
            due = debounce_.take(folderWatch_.readEvents(), ChangeDebounce::Clock::now())
                      .value_or(due);
        }
    }
}

Result<WakeReason> WatchWaiter::wait(WatchLoop::Deadline deadline) {
    if (Status armed = timer_.arm(deadline); !armed) {
        return armed.error();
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
        // Stop is tested first, so it wins when several descriptors are ready together.
        if ((ready[0].revents & POLLIN) && stopSignals_.takePending()) {
            return WakeReason::stopRequested;
        }
        if (ready[1].revents & POLLIN) {
            const auto due =
                debounce_.take(folderWatch_.readEvents(), ChangeDebounce::Clock::now());
            // Events that give no due time fall through to the timer check, and the wait goes on.
            if (due) {
                return settle(*due);
            }
        }
        if (ready[2].revents & POLLIN) {
            timer_.drain();
            return WakeReason::reloadDue;
        }
    }
}

} // namespace tirelo
