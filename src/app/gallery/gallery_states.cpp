/*
 * Builds the fixed list of states that become the gallery's rows. Most of them start from
 * WidgetData::sample() and change just the fields under test through sampleWith(). The
 * missing-snapshot states hold no WidgetData at all, while the no-data states hold one whose
 * hasData is false. Each call makes a new list, so a caller may change what it gets.
 */
#include "app/gallery/gallery_states.h"

#include "app/bundle/tirelo_widget_bundle.h"

namespace tirelo {
namespace {

// Applies `change` to a copy of its own, so one state's changes do not reach another. The
// parameter is a plain function pointer: the lambdas passed here must capture nothing.
WidgetData sampleWith(void (*change)(WidgetData&)) {
    WidgetData data = WidgetData::sample();
    change(data);
    return data;
}

// Data that exists but reports having none. Fields not set here keep the defaults of WidgetData,
// not the values of the sample.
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
    // The first text is the id, which the gallery command puts at the start of each picture's file
    // name. Ids must stay unique, or a later state's pictures would replace those of an earlier
    // one.
    states.push_back({"sample", "Sample", WidgetData::sample(), false});
    states.push_back({"sample-mascot", "Sample, with mascot", WidgetData::sample(), true});
    states.push_back({"sample-english", "Sample in English",
                      sampleWith([](WidgetData& d) { d.language = "en"; }), false});
    // std::nullopt means there is no data to read, not even a language, unlike the noData() states
    // below.
    states.push_back(
        {"no-snapshot", "No snapshot (missing, unreadable or invalid file)", std::nullopt, false});
    states.push_back({"no-snapshot-mascot", "No snapshot, with mascot", std::nullopt, true});
    states.push_back({"no-data-french", "No data yet, in French", noData("fr"), false});
    states.push_back({"no-data-english", "No data yet, in English", noData("en"), false});
    states.push_back({"negative", "Negative amount", sampleWith([](WidgetData& d) {
                          // The flag and the texts are separate fields, so both are set. The
                          // amount carries its own minus sign, U+2212, as part of the text.
                          d.isNegative = true;
                          d.available = "\u2212312 €";
                          d.perDay = "0 € par jour";
                      }),
                      false});
    states.push_back({"over-budget", "Over budget", sampleWith([](WidgetData& d) {
                          // Assigns a whole new Budget, so nothing of the sample's budget is left
                          // in this state.
                          d.budget = WidgetData::Budget{"45 € de dépassement",
                                                        "2 enveloppes dépassées", 1.12, 0.8, true};
                      }),
                      false});
    // Empties the optional budget, so this state has no budget at all rather than one with zero
    // figures.
    states.push_back({"no-budget", "No budget plan",
                      sampleWith([](WidgetData& d) { d.budget.reset(); }), false});
    states.push_back({"empty-upcoming", "Nothing upcoming", sampleWith([](WidgetData& d) {
                          d.upcoming.clear();
                          // The total is a ready-made text, not a sum of the list, so clearing the
                          // list alone would leave the sample's total standing.
                          d.upcomingTotal = "0 €";
                      }),
                      false});
    states.push_back({"six-lines", "Six upcoming lines (four shown)", sampleWith([](WidgetData& d) {
                          // These are added to the sample's own lines. The caption's count of six
                          // relies on the sample having four: 4 + 2 = 6.
                          d.upcoming.push_back({"5", "Internet", "dans 11 j", "\u221230 €", false});
                          d.upcoming.push_back({"6", "Remboursement", "dans 12 j", "+45 €", true});
                          d.upcomingTotal = "1 049 €";
                      }),
                      false});
    // Named because two states share it, with and without the mascot. It captures nothing, so it
    // still converts to the function pointer sampleWith() takes.
    const auto longTexts = [](WidgetData& d) {
        d.available = "1 234 567 890,99 €";
        d.horizon = "jusqu'au vendredi 28 novembre 2025 inclus, date de la prochaine paie";
        d.perDay = "41 152 263,03 € par jour jusqu'à la prochaine paie";
        d.upcomingTotal = "12 345 678,90 €";
        d.upcomingCaption = "sur les quatorze prochains jours calendaires";
        // front() needs at least one upcoming line in the sample, and the budget changes below
        // need a budget there. A sample without them would make these accesses undefined.
        d.upcoming.front().merchant = "Société Immobilière de Gestion des Résidences Parisiennes";
        d.upcoming.front().when = "dans 3 jours ouvrés";
        d.upcoming.front().amount = "\u22121 234 567,89 €";
        // Only the two texts change. The figures of the sample's budget stay as they are.
        d.budget->headline = "1 234 567 € restants sur 2 000 000 €";
        d.budget->detail = "12 enveloppes à surveiller de près avant la fin du mois";
    };
    states.push_back({"long-texts", "Very long texts", sampleWith(longTexts), false});
    states.push_back(
        {"long-texts-mascot", "Very long texts, with mascot", sampleWith(longTexts), true});
    // Right-to-left texts long enough to wrap: each line ends at the right edge of its text, and
    // the Arabic punctuation and tatweel are drawn by the Arabic face.
    states.push_back({"arabic", "Arabic, long texts", sampleWith([](WidgetData& d) {
                          d.horizon = "حتى 28 نوفمبر، موعد الراتب القادم؛ هل أنت مستعد؟";
                          d.perDay = "88 € في اليوم";
                          d.upcomingCaption = "خلال الأربعة عشر يومًا القادمة، بلا مفاجآت";
                          // Replaces the sample's list whole. The amounts keep Western digits and
                          // the euro sign, so each line mixes right-to-left words with figures
                          // that run left to right. The language field stays that of the sample;
                          // just the texts change.
                          d.upcoming = {
                              {"1", "إيجار الشقة، شهري", "بعد 3 أيام", "\u2212890 €", false},
                              {"2", "اشتراك النقل ـ نافيغو", "بعد 5 أيام", "\u221289 €", false},
                              {"3", "الراتب", "بعد 6 أيام", "+2 950 €", true},
                              {"4", "الكهرباء؛ فاتورة", "بعد 9 أيام", "\u221240 €", false},
                          };
                          d.budget->headline = "320 € متبقية هذا الشهر";
                          d.budget->detail = "ظرف واحد يحتاج إلى المراقبة؛ هل تراجعه؟";
                      }),
                      false});
    // The same four amounts as in the Arabic state, so the two rows can be compared line by line.
    // The punctuation here is the ASCII kind, shared with left-to-right texts.
    states.push_back({"hebrew", "Hebrew, long texts", sampleWith([](WidgetData& d) {
                          d.horizon = "עד 28 בנובמבר, יום המשכורת הבאה; האם אתם מוכנים?";
                          d.perDay = "88 € ליום";
                          d.upcomingCaption = "בארבעה עשר הימים הקרובים, בלי הפתעות";
                          d.upcoming = {
                              {"1", "שכר דירה, חודשי", "בעוד 3 ימים", "\u2212890 €", false},
                              {"2", "כרטיס תחבורה", "בעוד 5 ימים", "\u221289 €", false},
                              {"3", "משכורת", "בעוד 6 ימים", "+2 950 €", true},
                              {"4", "חשמל: חשבון", "בעוד 9 ימים", "\u221240 €", false},
                          };
                          d.budget->headline = "320 € נותרו החודש";
                          d.budget->detail = "מעטפה אחת שכדאי לשים עליה עין; לבדוק?";
                      }),
                      false});
    return states;
}

} // namespace tirelo
