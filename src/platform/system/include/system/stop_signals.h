#pragma once

// SIGINT and SIGTERM received through a descriptor that can be polled with others, instead of
// a handler that interrupts whatever runs.

#include <signal.h>

#include "base/result.h"
#include "system/descriptor.h"

namespace tirelo {

class StopSignals {
  public:
    // Blocks SIGINT and SIGTERM for the calling thread (and the threads and children it starts
    // afterwards) and receives them on descriptor().
    static Result<StopSignals> make();
    // Gives the thread back the signal mask it had.
    ~StopSignals();
    StopSignals(StopSignals&& other) noexcept;
    StopSignals& operator=(StopSignals&&) = delete;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable while a stop signal is pending.
    int descriptor() const { return fd_.get(); }
    // Takes one pending stop signal, without blocking; false when none was pending.
    bool takePending();

  private:
    StopSignals(sigset_t previousMask, Descriptor fd)
        : previousMask_(previousMask), fd_(std::move(fd)) {}

    sigset_t previousMask_{};
    Descriptor fd_;
};

} // namespace tirelo
