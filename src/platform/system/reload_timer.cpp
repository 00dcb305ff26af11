#include "system/reload_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tirelo {

Result<ReloadTimer> ReloadTimer::make() {
    Descriptor fd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!fd) {
        return Failure{"cannot make the reload timer: " + errorText(errno)};
    }
    return ReloadTimer(std::move(fd));
}

Status ReloadTimer::arm(std::optional<std::chrono::system_clock::time_point> date) {
    itimerspec setting{};
    int flags = 0;
    if (date) {
        // Seconds rounded down, so the nanoseconds are never negative, before 1970 as after.
        const auto since =
            std::chrono::duration_cast<std::chrono::nanoseconds>(date->time_since_epoch());
        const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
        setting.it_value.tv_sec = static_cast<time_t>(seconds.count());
        setting.it_value.tv_nsec = static_cast<long>((since - seconds).count());
        if (setting.it_value.tv_sec <= 0) {
            // The timer cannot be set before the epoch, and zero would disarm it: a date that
            // has long passed fires at once.
            setting.it_value = {0, 1};
        }
        flags = TFD_TIMER_ABSTIME;
    }
    drain();
    if (::timerfd_settime(fd_.get(), flags, &setting, nullptr) != 0) {
        return Failure{"cannot set the reload timer: " + errorText(errno)};
    }
    return {};
}

void ReloadTimer::drain() {
    std::uint64_t firings = 0;
    while (::read(fd_.get(), &firings, sizeof firings) > 0) {
    }
}

} // namespace tirelo
