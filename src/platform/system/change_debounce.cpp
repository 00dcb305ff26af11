/*
 * Keeps one due time: a complete change sets it to now, a writing one postpones it, and none
 * leaves it alone.
 */
#include "system/change_debounce.h"

#include <algorithm>

namespace tirelo {

std::optional<ChangeDebounce::Clock::time_point> ChangeDebounce::take(FolderChange change,
                                                                      Clock::time_point now) {
    switch (change) {
    case FolderChange::none:
        break;
    case FolderChange::complete:
        due_ = now;
        break;
    case FolderChange::writing:
        if (!burstStart_) {
            burstStart_ = now;
        }
        // Without the cap, steady writes could postpone it forever.
        due_ = std::min(now + quiet, *burstStart_ + longestBurst);
        break;
    }
    return due_;
}

} // namespace tirelo
