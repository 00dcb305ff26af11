/*
 * Draws one round of timelines for a process that keeps running, so failures become a reported
 * line and an incomplete outcome. For each chosen widget, run() hosts it, merges its reload date
 * into the outcome, draws it and replaces its file. The outcome is returned even after a failure,
 * with the dates gathered so far.
 */
#include "app/widget_pass.h"

#include <algorithm>
#include <exception>

#include "app/drawing_options.h"
#include "app/output_file.h"
#include "app/tirelo_widget_bundle.h"
#include "platform/host/host_driver.h"
#include "platform/toolkit/pango_text.h"

namespace tirelo {
namespace {

constexpr std::string_view keepingPrevious =
    "; keeping the previous pictures until the next reload or change";

// An empty list chooses every widget.
bool chosen(const std::vector<std::string>& widgets, std::string_view suffix) {
    return widgets.empty() || std::find(widgets.begin(), widgets.end(), suffix) != widgets.end();
}

} // namespace

std::string extensionOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::png:
        return "png";
    case OutputFormat::svg:
        return "svg";
    case OutputFormat::pdf:
        return "pdf";
    }
    // Reached only by a value outside the enumerators; without it the function would end without
    // returning a string.
    return "png";
}

WidgetPass::WidgetPass(WidgetPassSettings settings, const TireloProvider& provider)
    : settings_(std::move(settings)), bundle_(TireloWidgetBundle{}.body(provider)) {}

PassOutcome WidgetPass::run(const CommandOutput& io) const {
    PassOutcome outcome;
    try {
        const TextMeasurer& measurer = pangoTextMeasurer();
        for (const Widget& widget : bundle_.widgets()) {
            const std::string suffix(kindSuffixOf(widget.kind()));
            if (!chosen(settings_.widgets, suffix)) {
                continue;
            }
            const HostedWidget hosted = hostWidget(widget, WidgetRequest::timeline, measurer);
            if (settings_.verbose && hosted.answer.reload) {
                io.err << widget.kind() << ": timeline entry of "
                       << localTimeText(hosted.answer.entry.date) << ", reload after "
                       << localTimeText(hosted.answer.reload->date) << '\n';
            }
            // Keeps the earliest date: 10:00, then 09:30, then 11:00 leaves 09:30. This comes
            // before the drawing, so a widget that then fails to draw still counts, while the
            // widgets after it are not asked.
            if (hosted.answer.reload &&
                (!outcome.reloadDate || hosted.answer.reload->date < *outcome.reloadDate)) {
                outcome.reloadDate = hosted.answer.reload->date;
            }
            const std::optional<std::string> drawn = render(
                hosted.layout,
                widgetRenderOptions(hosted.family, settings_.scale, settings_.format));
            if (!drawn) {
                reportError(io, "cannot draw " + widget.kind() + std::string(keepingPrevious));
                outcome.complete = false;
                return outcome;
            }
            const std::filesystem::path file =
                settings_.out / (suffix + "." + extensionOf(settings_.format));
            // Pictures replaced earlier in this round stay new; this file and those of later
            // widgets keep their previous content.
            if (auto problem = writeFileAtomically(file, *drawn)) {
                reportError(io, "cannot write " + file.string() + ": " + *problem +
                                    std::string(keepingPrevious));
                outcome.complete = false;
                return outcome;
            }
            io.out << file.string() << '\n';
        }
    } catch (const std::exception& error) {
        // Catches what hosting, drawing or measuring throws, so that the caller gets an outcome,
        // with any reload date already found, instead of an exception.
        reportError(io, std::string(error.what()) + std::string(keepingPrevious));
        outcome.complete = false;
    }
    io.out << std::flush;
    return outcome;
}

} // namespace tirelo
