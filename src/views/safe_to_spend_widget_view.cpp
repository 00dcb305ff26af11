/*
 * Shows the available amount in large type, its horizon beneath and the per-day figure at the
 * bottom. A missing snapshot and one without data share a single empty view. The amounts arrive as
 * finished texts; only the title and the hint go through translate.
 */
#include "views/safe_to_spend_widget_view.h"

#include "presentation/colors.h"
#include "presentation/translate.h"
#include "presentation/widget_empty_view.h"

namespace tirelo {

namespace {

constexpr std::string_view title = "Reste \u00e0 vivre";
constexpr std::string_view noDataMessage =
    "Ouvre Tirelo et relie un compte pour remplir ce widget.";

View content(const WidgetData& data) {
    // The amount may shrink to 0.55 of its size, from 30 down to 16.5 points, to stay on one line.
    // Its colour follows the isNegative flag; the text itself is not parsed.
    return VStack(HorizontalAlignment::leading, 2,
                  {
                      Text(translate(title, data.language))
                          .font(Font::system(12, Font::Weight::medium))
                          .foregroundStyle(mutedWhite()),
                      Text(data.available)
                          .font(Font::system(30, Font::Weight::bold))
                          .monospacedDigit()
                          .foregroundStyle(data.isNegative ? alertCoral() : Color::white())
                          .lineLimit(1)
                          .minimumScaleFactor(0.55),
                      Text(data.horizon).font(Font::system(11.5)).foregroundStyle(mutedWhite()),
                      // Pushes the per-day line to the bottom.
                      Spacer(0),
                      Text(data.perDay)
                          .font(Font::system(12, Font::Weight::semibold))
                          .foregroundStyle(Color::white().opacity(0.9))
                          .lineLimit(1)
                          .minimumScaleFactor(0.7)
                          .frame({.maxWidth = 84, .alignment = Alignment::leading}),
                  })
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
}

} // namespace

View SafeToSpendWidgetView::body() const {
    if (!data || !data->hasData) {
        // The language can be read only if a snapshot exists. A snapshot without data can still
        // give an English hint, while a missing one falls back to French.
        const std::optional<std::string> language = data ? data->language : std::nullopt;
        return WidgetEmptyView{translate(title, language), translate(noDataMessage, language)}
            .body();
    }
    // The check above guarantees a value here, so the dereference is valid.
    return content(*data);
}

} // namespace tirelo
