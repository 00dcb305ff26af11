#include "app/watch/watch_loop.h"

namespace tirelo {

std::size_t WatchLoop::run() const {
    std::size_t rounds = 0;
    for (;;) {
        const Deadline reload = pass_();
        ++rounds;
        // A reload that is due and a change both mean the same thing: draw again now.
        if (wait_(reload) == WakeReason::stopRequested) {
            return rounds;
        }
    }
}

} // namespace tirelo
