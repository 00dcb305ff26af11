#pragma once

#include <chrono>
#include <vector>

#include "host/widget_family.h"

namespace tirelo {

// When the host should ask a widget's provider for its next timeline.
struct TimelineReloadPolicy {
    std::chrono::system_clock::time_point date;

    // Ask again once `date` has passed.
    static TimelineReloadPolicy after(std::chrono::system_clock::time_point date) {
        return TimelineReloadPolicy{date};
    }

    friend bool operator==(const TimelineReloadPolicy&, const TimelineReloadPolicy&) = default;
};

// The entries a provider hands the host, each shown from its date on, and when to ask again.
template <class Entry> struct Timeline {
    std::vector<Entry> entries;
    TimelineReloadPolicy policy;
};

// What the host tells a provider about a request. Providers may ignore it.
struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemSmall;
    bool isPreview = false;
};

} // namespace tirelo
