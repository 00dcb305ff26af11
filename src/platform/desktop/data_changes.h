#pragma once

// Follows the changes of the data files in the main loop, and calls back when they are to be
// read again (as the change debounce says: system/change_debounce.h).

#include <glib.h>

#include <functional>

#include "system/change_debounce.h"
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
    void read();

    FolderWatch& files_;
    std::function<void()> changed_;
    ChangeDebounce debounce_;
    guint eventsSource_ = 0;
    guint dueTimer_ = 0;
};

} // namespace tirelo::desktop
