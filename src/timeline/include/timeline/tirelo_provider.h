#pragma once

#include <chrono>
#include <functional>

#include "host/timeline.h"
#include "timeline/data_files.h"
#include "timeline/tirelo_entry.h"

namespace tirelo {

// Answers the host's requests for every widget: entries made from the data files, the built-in
// sample where the host needs something to show, and a reload every 1800 seconds. It keeps no
// state between requests; each request reads the files afresh.
class TireloProvider {
  public:
    using Entry = TireloEntry;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds reloadInterval{1800};

    // Reads the user's data folder, dates entries by the system clock.
    TireloProvider();
    // Reads `folder`, dates entries by `clock` (for tests and previews).
    TireloProvider(DataFolder folder, Clock clock);

    // The sample, dated now, without mascot; reads no file.
    TireloEntry placeholder(const TimelineProviderContext& context) const;

    // The current entry, or, when no snapshot could be read, the sample with the current entry's
    // mascot and a date of its own. Calls `completion` once, before returning.
    void getSnapshot(const TimelineProviderContext& context,
                     const std::function<void(const TireloEntry&)>& completion) const;

    // One current entry (its snapshot possibly absent), reloading 1800 seconds after the files
    // were read. Calls `completion` once, before returning.
    void getTimeline(const TimelineProviderContext& context,
                     const std::function<void(const Timeline<TireloEntry>&)>& completion) const;

    const DataFolder& dataFolder() const { return folder_; }

  private:
    TireloEntry loadEntry() const;

    DataFolder folder_;
    Clock clock_;
};

} // namespace tirelo
