/*
 * Builds one fixed WidgetData whose French texts are already formatted for display, and hands the
 * same read-only instance to each caller. The first call of sample() builds it, and later calls
 * return a reference to it.
 */
#include "model/widget_data.h"

namespace tirelo {
namespace {

// Debits carry U+2212 MINUS SIGN, amounts U+20AC EURO SIGN; every space is U+0020.
#define TIRELO_MINUS "\u2212"
#define TIRELO_EURO "\u20AC"

WidgetData makeSample() {
    WidgetData data;
    data.generatedAt = 0;
    data.accentHex = sampleAccentHex;
    data.hasData = true;
    data.available = "1 240 " TIRELO_EURO;
    data.isNegative = false;
    data.horizon = "jusqu'au 28 nov.";
    data.perDay = "88 " TIRELO_EURO " par jour";
    // Sum of the debits listed below, 890 + 89 + 40 = 1 019; the salary is left out.
    data.upcomingTotal = "1 019 " TIRELO_EURO;
    data.upcomingCaption = "sur 14 jours";
    data.upcoming = {
        {"1", "Loyer", "dans 3 j", TIRELO_MINUS "890 " TIRELO_EURO, false},
        {"2", "Navigo", "dans 5 j", TIRELO_MINUS "89 " TIRELO_EURO, false},
        {"3", "Salaire", "dans 6 j", "+2 950 " TIRELO_EURO, true},
        {"4", "\u00C9lectricit\u00E9", "dans 9 j", TIRELO_MINUS "40 " TIRELO_EURO, false},
    };
    data.budget = WidgetData::Budget{
        .headline = "320 " TIRELO_EURO " restants",
        .detail = "1 enveloppe \u00E0 surveiller",
        .fraction = 0.74,
        .pace = 0.8,
        .isOver = false,
    };
    return data;
}

#undef TIRELO_MINUS
#undef TIRELO_EURO

} // namespace

const WidgetData& WidgetData::sample() {
    // Initialised once, even when first calls run concurrently; the reference stays valid until
    // static objects are destroyed at exit.
    static const WidgetData sample = makeSample();
    return sample;
}

} // namespace tirelo
