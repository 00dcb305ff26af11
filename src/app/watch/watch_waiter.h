#pragma once

// The real waiting of the host's loop: sleeps in ppoll() on three descriptors, with no CPU
// used until one of them is ready: a timer at the reload date on the wall clock (so that a
// suspended machine or a changed clock still reloads at the right date), the data folder's
// inotify events, and SIGINT/SIGTERM received through a signalfd.

#include <chrono>
#include <filesystem>

#include "app/watch/watch_loop.h"
#include "system/descriptor.h"
#include "system/folder_watch.h"
#include "system/stop_signals.h"

namespace tirelo {

class WatchWaiter {
  public:
    // Quiet time that ends a burst of changes: the files are read once the writer paused.
    static constexpr std::chrono::milliseconds debounce{75};
    // A writer that never pauses still gets a drawing this often.
    static constexpr std::chrono::milliseconds longestBurst{1000};

    // Blocks SIGINT and SIGTERM for the calling thread (and the threads and children it starts
    // afterwards) and receives them here instead. Throws std::system_error on failure.
    explicit WatchWaiter(const std::filesystem::path& dataFolder);
    WatchWaiter(const WatchWaiter&) = delete;
    WatchWaiter& operator=(const WatchWaiter&) = delete;

    // Waits until `deadline` (nullopt: none), a change of the data files (after the burst has
    // settled) or a stop signal.
    WakeReason wait(WatchLoop::Deadline deadline);

    // Readable while a stop signal is pending.
    int stopDescriptor() const { return stopSignals_.descriptor(); }

  private:
    void armTimer(WatchLoop::Deadline deadline);
    WakeReason settle();

    StopSignals stopSignals_;
    FolderWatch folderWatch_;
    Descriptor timer_;
};

} // namespace tirelo
