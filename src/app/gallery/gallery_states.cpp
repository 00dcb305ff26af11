#include "app/gallery/gallery_states.h"

#include "app/bundle/tirelo_widget_bundle.h"

namespace tirelo {
namespace {

WidgetData sampleWith(void (*change)(WidgetData&)) {
    WidgetData data = WidgetData::sample();
    change(data);
    return data;
}

WidgetData noData(std::string language) {
    WidgetData data;
    data.language = std::move(language);
    data.accentHex = noSnapshotAccentHex;
    data.hasData = false;
    return data;
}

} // namespace

std::vector<GalleryState> galleryStates() {
    std::vector<GalleryState> states;
    states.push_back({"sample", "Sample", WidgetData::sample(), false});
    states.push_back({"sample-mascot", "Sample, with mascot", WidgetData::sample(), true});
    states.push_back({"sample-english", "Sample in English",
                      sampleWith([](WidgetData& d) { d.language = "en"; }), false});
    states.push_back(
        {"no-snapshot", "No snapshot (missing, unreadable or invalid file)", std::nullopt, false});
    states.push_back({"no-snapshot-mascot", "No snapshot, with mascot", std::nullopt, true});
    states.push_back({"no-data-french", "No data yet, in French", noData("fr"), false});
    states.push_back({"no-data-english", "No data yet, in English", noData("en"), false});
    states.push_back({"negative", "Negative amount", sampleWith([](WidgetData& d) {
                          d.isNegative = true;
                          d.available = "\u2212312 €";
                          d.perDay = "0 € par jour";
                      }),
                      false});
    states.push_back({"over-budget", "Over budget", sampleWith([](WidgetData& d) {
                          d.budget = WidgetData::Budget{"45 € de dépassement",
                                                        "2 enveloppes dépassées", 1.12, 0.8, true};
                      }),
                      false});
    states.push_back({"no-budget", "No budget plan",
                      sampleWith([](WidgetData& d) { d.budget.reset(); }), false});
    states.push_back({"empty-upcoming", "Nothing upcoming", sampleWith([](WidgetData& d) {
                          d.upcoming.clear();
                          d.upcomingTotal = "0 €";
                      }),
                      false});
    states.push_back({"six-lines", "Six upcoming lines (four shown)", sampleWith([](WidgetData& d) {
                          d.upcoming.push_back({"5", "Internet", "dans 11 j", "\u221230 €", false});
                          d.upcoming.push_back({"6", "Remboursement", "dans 12 j", "+45 €", true});
                          d.upcomingTotal = "1 049 €";
                      }),
                      false});
    const auto longTexts = [](WidgetData& d) {
        d.available = "1 234 567 890,99 €";
        d.horizon = "jusqu'au vendredi 28 novembre 2025 inclus, date de la prochaine paie";
        d.perDay = "41 152 263,03 € par jour jusqu'à la prochaine paie";
        d.upcomingTotal = "12 345 678,90 €";
        d.upcomingCaption = "sur les quatorze prochains jours calendaires";
        d.upcoming.front().merchant = "Société Immobilière de Gestion des Résidences Parisiennes";
        d.upcoming.front().when = "dans 3 jours ouvrés";
        d.upcoming.front().amount = "\u22121 234 567,89 €";
        d.budget->headline = "1 234 567 € restants sur 2 000 000 €";
        d.budget->detail = "12 enveloppes à surveiller de près avant la fin du mois";
    };
    states.push_back({"long-texts", "Very long texts", sampleWith(longTexts), false});
    states.push_back(
        {"long-texts-mascot", "Very long texts, with mascot", sampleWith(longTexts), true});
    return states;
}

} // namespace tirelo
