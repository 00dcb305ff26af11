#pragma once

// Follows the changes of the data files: a complete change (a file renamed into place, closed
// after writing, removed...) is drawn at once; a burst of writes once the writer paused for the
// debounce time, or once the burst has lasted the longest burst.

#include <glib.h>

#include <functional>

#include "system/folder_watch.h"

namespace tirelo::desktop {

class DataChanges {
  public:
    // Calls `changed` for each change to draw, from now on.
    DataChanges(FolderWatch& files, std::function<void()> changed);
    ~DataChanges();
    DataChanges(const DataChanges&) = delete;
    DataChanges& operator=(const DataChanges&) = delete;

  private:
    static gboolean onEvents(gint, GIOCondition, gpointer self);
    static gboolean onSettled(gpointer self);
    void stopWaiting();

    FolderWatch& files_;
    std::function<void()> changed_;
    guint eventsSource_ = 0;
    guint quietTimer_ = 0;
    gint64 burstStart_ = 0;
};

} // namespace tirelo::desktop
