#include "timeline/tirelo_provider.h"

namespace tirelo {

TireloProvider::TireloProvider()
    : TireloProvider(DataFolder::home(), [] { return std::chrono::system_clock::now(); }) {}

TireloProvider::TireloProvider(DataFolder folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

TireloEntry TireloProvider::loadEntry() const {
    // The date is read before either file is touched, and the snapshot before the picture.
    const auto date = clock_();
    auto data = loadWidgetData(folder_);
    auto mascot = loadMascot(folder_);
    return TireloEntry{date, std::move(data), std::move(mascot)};
}

TireloEntry TireloProvider::placeholder(const TimelineProviderContext& /*context*/) const {
    return TireloEntry{clock_(), WidgetData::sample(), nullptr};
}

void TireloProvider::getSnapshot(const TimelineProviderContext& /*context*/,
                                 const std::function<void(const TireloEntry&)>& completion) const {
    TireloEntry current = loadEntry();
    if (!current.data) {
        // Only an absent snapshot is replaced; one with hasData false is passed on unchanged.
        completion(TireloEntry{clock_(), WidgetData::sample(), current.mascot});
        return;
    }
    completion(current);
}

void TireloProvider::getTimeline(
    const TimelineProviderContext& /*context*/,
    const std::function<void(const Timeline<TireloEntry>&)>& completion) const {
    TireloEntry current = loadEntry();
    const auto reloadDate = clock_() + reloadInterval;
    completion(
        Timeline<TireloEntry>{{std::move(current)}, TimelineReloadPolicy::after(reloadDate)});
}

} // namespace tirelo
