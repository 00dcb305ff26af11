/*
 * Places a summary of planned payments beside a short list of them. The body handles missing data
 * first, then joins a fixed-width summary column to a list column that takes the remaining width.
 * The list copies its leading lines together with their positions, and upcomingRow draws each one.
 * Having data but nothing planned is a separate case, handled inside the list column while the
 * summary still shows.
 */
#include "views/upcoming_widget_view.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "presentation/colors.h"
#include "presentation/translate.h"
#include "presentation/widget_empty_view.h"

namespace tirelo {

namespace {

constexpr std::string_view title = "\u00c0 venir";
constexpr std::string_view noDataMessage =
    "Ouvre Tirelo et relie un compte pour remplir ce widget.";
// Shown only in the list column; like the other French texts here, it must match its key in the
// translation table exactly.
constexpr std::string_view nothingPlanned = "Rien de pr\u00e9vu dans les deux semaines.";

// The width is fixed at 112 so that a long total shrinks, from 26 down to 15.6 points, instead of
// taking space from the list.
View summaryColumn(const WidgetData& data) {
    return VStack(HorizontalAlignment::leading, 2,
                  {
                      Text(translate(title, data.language))
                          .font(Font::system(12, Font::Weight::medium))
                          .foregroundStyle(mutedWhite()),
                      Text(data.upcomingTotal)
                          .font(Font::system(26, Font::Weight::bold))
                          .monospacedDigit()
                          .foregroundStyle(Color::white())
                          .lineLimit(1)
                          .minimumScaleFactor(0.6),
                      Text(data.upcomingCaption)
                          .font(Font::system(11.5))
                          .foregroundStyle(mutedWhite()),
                      Spacer(0),
                  })
        .frame(FrameSize{112, std::nullopt, Alignment::leading});
}

// A 1-point line across the whole list column.
View separator() {
    return Rectangle()
        .fill(Color::white().opacity(0.1))
        .frame(FrameSize{std::nullopt, 1, Alignment::center});
}

View listColumn(const WidgetData& data) {
    // Each of the first lines with its position, which decides whether a separator goes above.
    std::vector<std::pair<std::size_t, WidgetData::Line>> listed;
    // Taking the smaller number keeps the index within the vector: six planned lines give 4, two
    // give 2, and none skips the loop. Lines are taken in the order they arrive, without sorting.
    const std::size_t count = std::min(data.upcoming.size(), UpcomingWidgetView::maxRows);
    for (std::size_t position = 0; position < count; ++position) {
        listed.emplace_back(position, data.upcoming[position]);
    }
    // The sentence and the rows exclude each other, because `listed` is empty exactly when
    // `upcoming` is. Rows are identified by the line's own id, not by position, so a line keeps
    // its identity when earlier ones drop out.
    return VStack(HorizontalAlignment::center, 0,
                  {
                      If(data.upcoming.empty(),
                         Text(translate(nothingPlanned, data.language))
                             .font(Font::system(12))
                             .foregroundStyle(mutedWhite())
                             .frame({.maxWidth = infinity, .alignment = Alignment::leading})),
                      ForEach(
                          listed, [](const auto& entry) { return entry.second.id; },
                          [](const auto& entry) {
                              // Position 0 gets no separator, so lines appear only between rows:
                              // four rows have three separators, and a single row has none.
                              return Group(
                                  {If(entry.first > 0, separator()), upcomingRow(entry.second)});
                          }),
                      // Keeps the list at the top of the column.
                      Spacer(0),
                  })
        .frame({.maxWidth = infinity, .alignment = Alignment::center});
}

} // namespace

// The spacer between the two parts pushes the amount to the trailing edge, so amounts line up from
// row to row. Income is marked by colour according to isIncome; any sign must already be in the
// amount text.
View upcomingRow(const WidgetData::Line& line) {
    return HStack(VerticalAlignment::center, 8,
                  {
                      VStack(HorizontalAlignment::leading, 0,
                             {
                                 Text(line.merchant)
                                     .font(Font::system(12.5, Font::Weight::medium))
                                     .foregroundStyle(Color::white())
                                     .lineLimit(1),
                                 Text(line.when)
                                     .font(Font::system(10.5))
                                     .foregroundStyle(mutedWhite())
                                     .lineLimit(1),
                             }),
                      Spacer(6),
                      Text(line.amount)
                          .font(Font::system(12.5, Font::Weight::semibold))
                          .monospacedDigit()
                          .foregroundStyle(line.isIncome ? incomeGreen() : Color::white())
                          .lineLimit(1),
                  })
        .padding(Edges::vertical, 4);
}

View UpcomingWidgetView::body() const {
    // The order of the two tests matters: hasData may be read only once a snapshot is known to
    // exist.
    if (!data || !data->hasData) {
        const std::optional<std::string> language = data ? data->language : std::nullopt;
        return WidgetEmptyView{translate(title, language), translate(noDataMessage, language)}
            .body();
    }
    // The summary and the gap take 112 + 16 = 128 points, so a content width of 300 leaves 172 for
    // the list. Top alignment keeps the two columns starting at the same height.
    return HStack(VerticalAlignment::top, 16, {summaryColumn(*data), listColumn(*data)})
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
}

} // namespace tirelo
