#pragma once

// The real waiting of the host's loop: sleeps in ppoll() on three descriptors, with no CPU
// used until one of them is ready: a timer at the reload date on the wall clock (so that a
// suspended machine or a changed clock still reloads at the right date), the data folder's
// inotify events, and SIGINT/SIGTERM received through a signalfd.

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/watch/watch_loop.h"
#include "base/result.h"
#include "system/change_debounce.h"
#include "system/folder_watch.h"
#include "system/reload_timer.h"
#include "system/stop_signals.h"

namespace tirelo {

class WatchWaiter {
  public:
    // Blocks SIGINT and SIGTERM for the calling thread (and the threads and children it starts
    // afterwards) and receives them here instead.
    static Result<std::unique_ptr<WatchWaiter>> make(const std::filesystem::path& dataFolder);

    // Waits until `deadline` (nullopt: none), a change of the data files (when the change
    // debounce says to read them) or a stop signal.
    Result<WakeReason> wait(WatchLoop::Deadline deadline);

    // Readable while a stop signal is pending.
    int stopDescriptor() const { return stopSignals_.descriptor(); }

  private:
    WatchWaiter(StopSignals stopSignals, FolderWatch folderWatch, ReloadTimer timer)
        : stopSignals_(std::move(stopSignals)), folderWatch_(std::move(folderWatch)),
          timer_(std::move(timer)) {}
    Result<WakeReason> settle(ChangeDebounce::Clock::time_point due);

    StopSignals stopSignals_;
    FolderWatch folderWatch_;
    ReloadTimer timer_;
    ChangeDebounce debounce_;
};

} // namespace tirelo
