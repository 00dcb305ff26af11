#pragma once

// The extension as the host sees it: three widgets, each with its kind, gallery texts, one size,
// a provider and a content function that draws its view over a backdrop.

#include <string>
#include <string_view>

#include "host/widget.h"
#include "timeline/tirelo_provider.h"

namespace tirelo {

// The host application's reverse-DNS identifier, fixed at build time.
std::string_view kindPrefix();

// kindPrefix() + "." + suffix.
std::string widgetKind(std::string_view suffix);

// The accent of a widget drawn without a snapshot. It is the sample's accent too, so that the
// placeholder, the sample and a widget without snapshot look alike, but it is a choice of its own.
inline constexpr std::string_view noSnapshotAccentHex = "#5B5BF5";

// Each widget's body is its configuration; `provider` defaults to the user's data folder and the
// system clock, and previews pass another.
struct SafeToSpendWidget {
    static constexpr std::string_view kindSuffix = "reste-a-vivre";
    StaticConfiguration<TireloProvider> body(TireloProvider provider = {}) const;
};

struct BudgetWidget {
    static constexpr std::string_view kindSuffix = "budget";
    StaticConfiguration<TireloProvider> body(TireloProvider provider = {}) const;
};

struct UpcomingWidget {
    static constexpr std::string_view kindSuffix = "a-venir";
    StaticConfiguration<TireloProvider> body(TireloProvider provider = {}) const;
};

struct TireloWidgetBundle {
    // The three widgets in their fixed order: reste-a-vivre, budget, a-venir.
    WidgetBundle body(const TireloProvider& provider = {}) const;
};

// The kind suffix of a kind made by widgetKind(), e.g. "budget".
std::string_view kindSuffixOf(std::string_view kind);

} // namespace tirelo
