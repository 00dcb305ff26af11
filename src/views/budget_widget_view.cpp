/*
 * Builds the budget widget by checking its data in order: no snapshot, a snapshot without data, no
 * budget, and only then the full content. The first three give an empty view with a title and a
 * hint. The full content stacks headline, progress bar and detail line, with bar measurements
 * taken from budgetBarGeometry once the width is known.
 */
#include "views/budget_widget_view.h"

#include "presentation/colors.h"
#include "presentation/translate.h"
#include "presentation/widget_empty_view.h"
#include "views/budget_bar.h"

namespace tirelo {

namespace {

// These texts stay in French because translate uses them as lookup keys. Changing one here without
// changing its table entry would leave it French for English users.
constexpr std::string_view title = "Budget du mois";
constexpr std::string_view noDataMessage =
    "Ouvre Tirelo et relie un compte pour remplir ce widget.";
constexpr std::string_view noBudgetMessage = "Adopte un plan dans Tirelo pour le suivre ici.";
constexpr double barHeight = 13; // the track, the fill and the pace tick

View progressBar(const WidgetData::Budget& budget, Color accent) {
    // The budget and accent are captured by value, so the closure does not rely on the arguments
    // still being alive when it is given a size.
    return GeometryReader([budget, accent](Size size) {
               // On a bar 200 wide, a fraction of 0.5 fills 100 and a pace of 0.25 puts the tick
               // at 49, covering 49 to 51. A fraction of 1.3 fills 200, no more, so overspending
               // shows through the colour rather than the length.
               const BudgetBarGeometry geometry =
                   budgetBarGeometry(size.width, budget.fraction, budget.pace);
               const double height = size.height;
               // Without a pace this stays a default view, which keeps its place in the stack
               // below.
               View tick;
               if (geometry.tickOffset) {
                   tick = RoundedRectangle(1, RoundedCornerStyle::continuous)
                              .fill(Color::white().opacity(0.9))
                              .frame(FrameSize{2, barHeight, Alignment::center})
                              .offset(*geometry.tickOffset, 0);
               }
               // Leading alignment makes the fill start at the bar's left edge and gives the tick
               // offset its origin. The tick comes last so that it lies over both capsules.
               return ZStack(
                          Alignment::leading,
                          {
                              Capsule(RoundedCornerStyle::continuous)
                                  .fill(Color::white().opacity(0.16))
                                  .frame(FrameSize{size.width, height, Alignment::center}),
                              Capsule(RoundedCornerStyle::continuous)
                                  .fill(budget.isOver ? alertCoral() : accent)
                                  .frame(FrameSize{geometry.fillWidth, height, Alignment::center}),
                              tick,
                          })
                   .frame(FrameSize{std::nullopt, height, Alignment::center});
           })
        .frame(FrameSize{std::nullopt, barHeight, Alignment::center});
}

View content(const WidgetData& data, const WidgetData::Budget& budget) {
    const Color accent = colorFromHex(data.accentHex);
    return VStack(HorizontalAlignment::leading, 3,
                  {
                      Text(translate(title, data.language))
                          .font(Font::system(12, Font::Weight::medium))
                          .foregroundStyle(mutedWhite()),
                      Text(budget.headline)
                          .font(Font::system(21, Font::Weight::bold))
                          .monospacedDigit()
                          .foregroundStyle(budget.isOver ? alertCoral() : Color::white())
                          .lineLimit(2)
                          .minimumScaleFactor(0.7)
                          .fixedSize(false, true),
                      Spacer(0),
                      progressBar(budget, accent),
                      Text(budget.detail)
                          .font(Font::system(11.5))
                          .foregroundStyle(mutedWhite())
                          .lineLimit(1)
                          .minimumScaleFactor(0.8),
                  })
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
}

} // namespace

View BudgetWidgetView::body() const {
    // This must come first, since the later checks read through `data`. With no snapshot there is
    // no language either, so the texts stay French.
    if (!data) {
        return WidgetEmptyView{std::string(title), std::string(noDataMessage)}.body();
    }
    if (!data->hasData) {
        return WidgetEmptyView{translate(title, data->language),
                               translate(noDataMessage, data->language)}
            .body();
    }
    if (!data->budget) {
        return WidgetEmptyView{translate(title, data->language),
                               translate(noBudgetMessage, data->language)}
            .body();
    }
    return content(*data, *data->budget);
}

} // namespace tirelo
