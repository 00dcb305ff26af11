/*
 * Takes widgets one at a time through hosting, drawing and delivery to a sink, in the order of the
 * list. The sink decides whether a widget becomes pixels or an encoded file. A widget's own
 * failure goes into the report and the loop moves on, while an error returned by the sink ends the
 * call, and the report gathered so far is dropped with it.
 */
#include "app/drawing/drawing_path.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "app/bundle/tirelo_widget_bundle.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

bool chosen(const std::vector<std::string>& widgets, std::string_view suffix) {
    return widgets.empty() || std::find(widgets.begin(), widgets.end(), suffix) != widgets.end();
}

Result<Drawing> draw(const HostedWidget& hosted, const DrawingOptions& options,
                     DrawingSink::Takes takes) {
    const RenderOptions renderOptions =
        widgetRenderOptions(hosted.family, options.scale, options.format);
    if (takes == DrawingSink::Takes::pixels) {
        Result<Raster> raster = rasterize(hosted.layout, renderOptions);
        if (!raster) {
            return raster.error();
        }
        return Drawing{DrawnPixels{std::move(raster).value(), renderOptions.scale}};
    }
    Result<std::string> file = render(hosted.layout, renderOptions);
    if (!file) {
        return file.error();
    }
    return Drawing{std::move(file).value()};
}

} // namespace

std::string_view extensionOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::png:
        return "png";
    case OutputFormat::svg:
        return "svg";
    case OutputFormat::pdf:
        return "pdf";
    }
    // Reached only by a value that is no enumerator; the switch has no default, so compilers can
    // warn when a new format is left out.
    return "png";
}

Result<DrawingReport> drawWidgets(const std::vector<Widget>& widgets, const DrawingOptions& options,
                                  DrawingSink& sink, const HostClock& clock) {
    // Checked once up front, so that missing fonts give one error instead of the same failure for
    // each widget.
    if (Status fonts = fontsAvailable(); !fonts) {
        return fonts.error();
    }
    DrawingReport report;
    for (const Widget& widget : widgets) {
        const std::string_view suffix = kindSuffixOf(widget.kind());
        if (!chosen(options.widgets, suffix)) {
            continue;
        }
        const auto failed = [&](const std::string& reason) {
            report.failures.push_back(
                {std::string(suffix), "cannot draw " + widget.kind() + ": " + reason});
        };
        // The sink's failure is reported once it is out of this widget's own try: it stops the
        // selection, where a widget's own failure costs that widget only.
        std::optional<Status> taken;
        try {
            const HostedWidget hosted = hostWidget(widget, options.request, textMeasurer(), clock);
            // Keeps the earliest date: 17:00, then 16:30, then 18:00 leaves 16:30. It is noted
            // before drawing, so a widget that then fails to draw still counts towards the next
            // reload.
            if (hosted.answer.reload &&
                (!report.reloadDate || hosted.answer.reload->date < *report.reloadDate)) {
                report.reloadDate = hosted.answer.reload->date;
            }
            Result<Drawing> drawing = draw(hosted, options, sink.takes());
            if (!drawing) {
                failed(drawing.reason());
                continue;
            }
            // The sink gets references to `hosted`, which ends with this try block, so it must
            // copy what it wants to keep.
            taken = sink.take(DrawnWidget{widget, suffix, hosted}, std::move(drawing).value());
        } catch (const std::bad_alloc&) {
            failed("out of memory");
            continue;
        } catch (const std::exception& error) {
            failed(error.what());
            continue;
        }
        // `taken` holds a value here, because each path that leaves it empty has already continued
        // with the next widget.
        if (!*taken) {
            return taken->error();
        }
    }
    return report;
}

} // namespace tirelo
