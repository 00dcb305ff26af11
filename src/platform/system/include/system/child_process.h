#pragma once

// Work done in a short-lived child process: whatever it opens, however it is confined and
// whatever a hostile input does to it, the parent only gets its answer back, or a reason.

#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"

namespace tirelo {

struct ChildLimits {
    // Past it the child is killed and the work counts as failed.
    std::chrono::milliseconds timeLimit{120'000};
    // A descriptor that becomes readable when the parent is asked to stop (a signalfd), or -1:
    // the child is then killed at once. The descriptor is left readable for the caller.
    int stopDescriptor = -1;
};

// Forks, runs `work` in the child and returns the bytes it answered. The child ends as soon as
// `work` returns; an exception thrown by `work`, a crash, a kill or the time limit is a failure
// whose reason says which ("stopped by signal 11", "stopped after 120 s").
Result<std::string> runInChild(const std::function<std::string()>& work, const ChildLimits& limits);

} // namespace tirelo
