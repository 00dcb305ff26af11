/*
 * Has the main loop watch the folder's descriptor and runs the callback at once or after a wait,
 * as the debounce decides. onEvents feeds it what was read; at most one timer is pending, and
 * read() cancels it and clears the debounce before calling back.
 */
#include "data_changes.h"

#include <glib-unix.h>

namespace tirelo::desktop {

DataChanges::DataChanges(FolderWatch& files, std::function<void()> changed)
    : files_(files), changed_(std::move(changed)) {
    eventsSource_ = g_unix_fd_add(files_.descriptor(), G_IO_IN, onEvents, this);
}

DataChanges::~DataChanges() {
    g_source_remove(eventsSource_);
    stopWaiting();
}

void DataChanges::stopWaiting() {
    if (dueTimer_ != 0) {
        g_source_remove(dueTimer_);
        dueTimer_ = 0;
    }
}

void DataChanges::read() {
    stopWaiting();
    debounce_.clear();
    changed_();
}

gboolean DataChanges::onEvents(gint, GIOCondition, gpointer self) {
    auto* changes = static_cast<DataChanges*>(self);
    const auto now = ChangeDebounce::Clock::now();
    const auto due = changes->debounce_.take(changes->files_.readEvents(), now);
    if (!due) {
        return G_SOURCE_CONTINUE;
    }
    if (*due <= now) {
        changes->read();
        return G_SOURCE_CONTINUE;
    }
    changes->stopWaiting();
    // Rounded up so that the timer does not fire before the due time: 10.2 ms left gives 11.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
    changes->dueTimer_ = g_timeout_add(static_cast<guint>(wait.count()), onSettled, changes);
    return G_SOURCE_CONTINUE;
}

gboolean DataChanges::onSettled(gpointer self) {
    auto* changes = static_cast<DataChanges*>(self);
    // Cleared before read(), whose stopWaiting() would otherwise remove this source while it is
    // running.
    changes->dueTimer_ = 0; // removed by returning G_SOURCE_REMOVE
    changes->read();
    return G_SOURCE_REMOVE;
}

} // namespace tirelo::desktop
