#include "data_changes.h"

#include <glib-unix.h>

#include <algorithm>

namespace tirelo::desktop {
namespace {

// Quiet time that ends a burst of changes to the data files, and the longest a writer that
// never pauses waits for a drawing: the same as `watch`.
constexpr guint debounceMilliseconds = 75;
constexpr gint64 longestBurstMicroseconds = 1'000'000;

} // namespace

DataChanges::DataChanges(FolderWatch& files, std::function<void()> changed)
    : files_(files), changed_(std::move(changed)) {
    eventsSource_ = g_unix_fd_add(files_.descriptor(), G_IO_IN, onEvents, this);
}

DataChanges::~DataChanges() {
    g_source_remove(eventsSource_);
    stopWaiting();
}

void DataChanges::stopWaiting() {
    if (quietTimer_ != 0) {
        g_source_remove(quietTimer_);
        quietTimer_ = 0;
    }
}

gboolean DataChanges::onEvents(gint, GIOCondition, gpointer self) {
    auto* changes = static_cast<DataChanges*>(self);
    const FolderChange change = changes->files_.readEvents();
    if (change == FolderChange::none) {
        return G_SOURCE_CONTINUE;
    }
    if (change == FolderChange::complete) {
        changes->stopWaiting();
        changes->changed_();
        return G_SOURCE_CONTINUE;
    }
    const gint64 now = g_get_monotonic_time();
    if (changes->quietTimer_ == 0) {
        changes->burstStart_ = now;
    }
    changes->stopWaiting();
    const gint64 left = changes->burstStart_ + longestBurstMicroseconds - now;
    const guint wait = static_cast<guint>(
        std::clamp<gint64>(left / 1000, 0, static_cast<gint64>(debounceMilliseconds)));
    changes->quietTimer_ = g_timeout_add(wait, onSettled, changes);
    return G_SOURCE_CONTINUE;
}

gboolean DataChanges::onSettled(gpointer self) {
    auto* changes = static_cast<DataChanges*>(self);
    changes->quietTimer_ = 0;
    changes->changed_();
    return G_SOURCE_REMOVE;
}

} // namespace tirelo::desktop
