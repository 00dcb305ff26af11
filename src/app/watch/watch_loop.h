#pragma once

// The host's loop, apart from the system: draw, wait for the reload date or a change of the data
// files, draw again, until asked to stop. The drawing and the waiting are given, so that tests
// can drive thousands of rounds with a fake clock.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace tirelo {

enum class WakeReason { reloadDue, dataChanged, stopRequested };

class WatchLoop {
  public:
    using Deadline = std::optional<std::chrono::system_clock::time_point>;
    // One round of drawing; answers the reload date the timelines asked for (nullopt: none).
    using Pass = std::function<Deadline()>;
    // Blocks until the deadline (nullopt: no deadline), a change of the data files or a request
    // to stop, and says which came first.
    using Wait = std::function<WakeReason(Deadline)>;

    WatchLoop(Pass pass, Wait wait) : pass_(std::move(pass)), wait_(std::move(wait)) {}

    // Runs rounds until the wait answers stopRequested; returns how many rounds were drawn.
    std::size_t run() const;

  private:
    Pass pass_;
    Wait wait_;
};

} // namespace tirelo
