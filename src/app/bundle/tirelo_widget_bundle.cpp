/*
 * Describes the three widgets and gathers them into one bundle. Each body joins a kind, a provider
 * and a function that turns an entry into content, then adds the displayed texts and the supported
 * family. The content function builds the widget's view from the entry's data and sets a backdrop
 * made from the same entry behind it. Kinds are composed from a prefix set by the build and a
 * suffix owned by the widget, and can be split again.
 */
#include "app/bundle/tirelo_widget_bundle.h"

#include "presentation/widget_backdrop.h"
#include "views/budget_widget_view.h"
#include "views/safe_to_spend_widget_view.h"
#include "views/upcoming_widget_view.h"

#ifndef TIRELO_KIND_PREFIX
#error "TIRELO_KIND_PREFIX must be defined by the build"
#endif

namespace tirelo {
namespace {

// The content's container background: the backdrop made from the same entry. Whether the
// snapshot has data does not matter for the accent; only its absence does.
View withBackdrop(const View& content, const TireloEntry& entry, SharedPicture mascot,
                  WidgetBackdrop::MascotPlace place) {
    // An entry without data has no accent of its own and takes the fixed fallback. Either way the
    // result is an owned string, which can be moved into the backdrop.
    std::string accent = entry.data ? entry.data->accentHex : std::string(noSnapshotAccentHex);
    return content.containerBackground(
        WidgetBackdrop{std::move(accent), std::move(mascot), place}.body(), Alignment::center);
}

} // namespace

// Both composing and splitting a kind go through here, so they agree on the prefix.
std::string_view kindPrefix() {
    return TIRELO_KIND_PREFIX;
}

std::string widgetKind(std::string_view suffix) {
    std::string kind(kindPrefix());
    kind += '.';
    kind += suffix;
    return kind;
}

// Undoes widgetKind. With a prefix of "app", "app.budget" gives "budget", while "apple" comes back
// whole because no dot follows the prefix. The result points into the argument's characters, so
// those must outlive it.
std::string_view kindSuffixOf(std::string_view kind) {
    const std::string_view prefix = kindPrefix();
    // The strict size comparison comes first, so that reading the character just after the prefix
    // stays within the text.
    if (kind.size() > prefix.size() && kind.starts_with(prefix) && kind[prefix.size()] == '.') {
        return kind.substr(prefix.size() + 1);
    }
    return kind;
}

StaticConfiguration<TireloProvider> SafeToSpendWidget::body(TireloProvider provider) const {
    return StaticConfiguration<TireloProvider>(
               widgetKind(kindSuffix), std::move(provider),
               [](const TireloEntry& entry) {
                   // The function captures nothing: what it shows depends only on the entry it is
                   // given.
                   return withBackdrop(SafeToSpendWidgetView{entry.data}.body(), entry,
                                       entry.mascot, WidgetBackdrop::MascotPlace::bottomTrailing);
               })
        .configurationDisplayName("Reste à vivre")
        .description("Ce que tu peux encore dépenser d'ici la prochaine paie.")
        .supportedFamilies({WidgetFamily::systemSmall});
}

// Passes a null picture together with the place "none", so the backdrop gets no mascot even when
// the entry carries one.
StaticConfiguration<TireloProvider> BudgetWidget::body(TireloProvider provider) const {
    return StaticConfiguration<TireloProvider>(widgetKind(kindSuffix), std::move(provider),
                                               [](const TireloEntry& entry) {
                                                   // The budget widget never shows the mascot.
                                                   return withBackdrop(
                                                       BudgetWidgetView{entry.data}.body(), entry,
                                                       nullptr, WidgetBackdrop::MascotPlace::none);
                                               })
        .configurationDisplayName("Budget du mois")
        .description("Ce qu'il reste de ton budget, et si tu tiens le rythme.")
        .supportedFamilies({WidgetFamily::systemSmall});
}

StaticConfiguration<TireloProvider> UpcomingWidget::body(TireloProvider provider) const {
    return StaticConfiguration<TireloProvider>(
               widgetKind(kindSuffix), std::move(provider),
               [](const TireloEntry& entry) {
                   // The mascot goes to the leading corner here, opposite to its place in
                   // SafeToSpendWidget.
                   return withBackdrop(UpcomingWidgetView{entry.data}.body(), entry, entry.mascot,
                                       WidgetBackdrop::MascotPlace::bottomLeading);
               })
        .configurationDisplayName("À venir")
        .description("Les prélèvements et rentrées des deux prochaines semaines.")
        .supportedFamilies({WidgetFamily::systemMedium});
}

// Each body takes its provider by value, so every widget gets its own copy. The order written here
// is the order of widgets(), which code that selects a widget by index relies on.
WidgetBundle TireloWidgetBundle::body(const TireloProvider& provider) const {
    return WidgetBundle({
        SafeToSpendWidget{}.body(provider),
        BudgetWidget{}.body(provider),
        UpcomingWidget{}.body(provider),
    });
}

} // namespace tirelo
