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
#include "system/folder_watch.h"
#include "system/reload_timer.h"
#include "system/stop_signals.h"

namespace tirelo {

class WatchWaiter {
  public:
    // Quiet time that ends a write still in progress (a file modified and not closed yet): the
    // files are read once the writer paused. A complete change is read at once.
    static constexpr std::chrono::milliseconds debounce{75};
    // A writer that never pauses still gets a drawing this often.
    static constexpr std::chrono::milliseconds longestBurst{1000};

    // Blocks SIGINT and SIGTERM for the calling thread (and the threads and children it starts
    // afterwards) and receives them here instead.
    static Result<std::unique_ptr<WatchWaiter>> make(const std::filesystem::path& dataFolder);

    // Waits until `deadline` (nullopt: none), a change of the data files (at once when it is
    // complete, once the writer paused otherwise) or a stop signal.
    Result<WakeReason> wait(WatchLoop::Deadline deadline);

    // Readable while a stop signal is pending.
    int stopDescriptor() const { return stopSignals_.descriptor(); }

  private:
    WatchWaiter(StopSignals stopSignals, FolderWatch folderWatch, ReloadTimer timer)
        : stopSignals_(std::move(stopSignals)), folderWatch_(std::move(folderWatch)),
          timer_(std::move(timer)) {}
    Result<WakeReason> settle();

    StopSignals stopSignals_;
    FolderWatch folderWatch_;
    ReloadTimer timer_;
};

} // namespace tirelo
