#include "model/widget_data.h"

namespace tirelo {
namespace {

bool canonicallyEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || tirelo::canonicallyEqual(*a, *b);
}

bool linesEqual(const std::vector<WidgetData::Line>& a, const std::vector<WidgetData::Line>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Fields compare in declaration order and stop at the first difference. Floats use the
// built-in ==, which makes 0.0 equal -0.0 and a NaN equal to nothing; std::optional's ==
// gives "both absent" equal and "one absent" unequal.

bool operator==(const WidgetData::Budget& a, const WidgetData::Budget& b) {
    return canonicallyEqual(a.headline, b.headline) && canonicallyEqual(a.detail, b.detail) &&
           a.fraction == b.fraction && a.pace == b.pace && a.isOver == b.isOver;
}

bool operator==(const WidgetData::Line& a, const WidgetData::Line& b) {
    return canonicallyEqual(a.id, b.id) && canonicallyEqual(a.merchant, b.merchant) &&
           canonicallyEqual(a.when, b.when) && canonicallyEqual(a.amount, b.amount) &&
           a.isIncome == b.isIncome;
}

bool operator==(const WidgetData& a, const WidgetData& b) {
    return canonicallyEqual(a.language, b.language) && a.generatedAt == b.generatedAt &&
           canonicallyEqual(a.accentHex, b.accentHex) && a.hasData == b.hasData &&
           canonicallyEqual(a.available, b.available) && a.isNegative == b.isNegative &&
           canonicallyEqual(a.horizon, b.horizon) && canonicallyEqual(a.perDay, b.perDay) &&
           canonicallyEqual(a.upcomingTotal, b.upcomingTotal) &&
           canonicallyEqual(a.upcomingCaption, b.upcomingCaption) &&
           linesEqual(a.upcoming, b.upcoming) && a.budget == b.budget;
}

} // namespace tirelo
