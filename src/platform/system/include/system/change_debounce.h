#pragma once

// When to read the data files after a change, for every process that follows them: a complete
// change (a file renamed into place, closed after writing, removed...) at once; a file still
// being written once its writer paused for `quiet`, or once the burst of writes has lasted
// `longestBurst`, so that a writer that never pauses still gets a drawing that often.

#include <chrono>
#include <optional>

#include "system/folder_watch.h"

namespace tirelo {

class ChangeDebounce {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds quiet{75};
    static constexpr std::chrono::milliseconds longestBurst{1000};

    // Takes what a reading of the events found at `now`, and says when to read the files:
    // `now` for a complete change; for a write, the end of the writer's pause or of the burst;
    // nullopt when nothing is to be read (no change, and no write waiting).
    std::optional<Clock::time_point> take(FolderChange change, Clock::time_point now);
    // The files were read: the next write starts a new burst.
    void clear() {
        burstStart_.reset();
        due_.reset();
    }

  private:
    std::optional<Clock::time_point> burstStart_;
    std::optional<Clock::time_point> due_;
};

} // namespace tirelo
