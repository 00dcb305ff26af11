#pragma once

// A timer on the wall clock at a date (a timerfd), so that a suspended machine or a changed
// clock still fires at the right date; exact to the nanosecond for any date, before 1970 too.

#include <chrono>
#include <optional>

#include "base/result.h"
#include "system/descriptor.h"

namespace tirelo {

class ReloadTimer {
  public:
    static Result<ReloadTimer> make();

    // Readable once the date set by arm() has come.
    int descriptor() const { return fd_.get(); }
    // Fires at `date` (at once when it has passed); nullopt disarms. Forgets an earlier firing.
    Status arm(std::optional<std::chrono::system_clock::time_point> date);
    // Takes a firing, so that the descriptor is not readable until the next one.
    void drain();

  private:
    explicit ReloadTimer(Descriptor fd) : fd_(std::move(fd)) {}
    Descriptor fd_;
};

} // namespace tirelo
