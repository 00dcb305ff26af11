#pragma once

// The one drawing path of the program: each chosen widget of a selection is asked for its entry,
// laid out the way the host does and drawn with one set of drawing options, and the result is
// handed to a sink (files in a folder, the gallery's page, a desktop window's pixels). The
// commands are thin layers over drawWidgets().

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "host/host_driver.h"
#include "host/widget.h"
#include "toolkit/render.h"

namespace tirelo {

// How widgets are drawn.
struct DrawingOptions {
    std::vector<std::string> widgets; // kind suffixes of the widgets to draw; empty: all
    WidgetRequest request = WidgetRequest::timeline;
    int scale = 2; // device pixels per point
    OutputFormat format = OutputFormat::png;
};

// A widget drawn into pixels: premultiplied ARGB32 (cairo's image format), rows of `width`
// pixels without padding, at `scale` device pixels per point.
struct DrawnPixels {
    Raster raster;
    double scale = 2;
};

// What a sink receives for one widget: the encoded file in the options' format, or its pixels.
using Drawing = std::variant<std::string, DrawnPixels>;

// One widget as it was drawn.
struct DrawnWidget {
    const Widget& widget;
    std::string_view suffix;    // the widget's kind suffix, "budget"
    const HostedWidget& hosted; // its family, the provider's answer and the laid-out tree
};

class DrawingSink {
  public:
    enum class Takes { encodedFiles, pixels };

    virtual ~DrawingSink() = default;
    // What the sink wants each widget drawn as.
    virtual Takes takes() const { return Takes::encodedFiles; }
    // Takes one drawn widget. Fails by returning the reason, never by throwing, a drawing of the
    // kind it does not take included; a failure stops the drawing of the selection (it is the
    // sink's, whichever widget comes next).
    virtual Status take(const DrawnWidget& widget, Drawing drawing) = 0;
};

// A widget that could not be drawn; the others were drawn without it.
struct WidgetFailure {
    std::string suffix; // its kind suffix, "budget"
    std::string reason; // "cannot draw KIND: ..."
};

struct DrawingReport {
    // The earliest reload date the widgets' timelines asked for; nullopt when none asked.
    std::optional<std::chrono::system_clock::time_point> reloadDate;
    // The widgets that could not be drawn, in order.
    std::vector<WidgetFailure> failures;
};

// Draws each widget of `widgets` chosen by `options.widgets`, in order, showing the timeline
// entry of `clock`'s now, and hands each to `sink`. Each widget is drawn on its own: one that
// cannot be drawn (its provider, layout or drawing failed or threw) is listed in the report's
// failures and the others are drawn all the same. Fails only when nothing can be drawn (the
// fonts are missing) or when the sink fails, and says why; the widgets before a sink's failure
// have been handed over. Never throws.
Result<DrawingReport> drawWidgets(const std::vector<Widget>& widgets, const DrawingOptions& options,
                                  DrawingSink& sink, const HostClock& clock);

// "png", "svg" or "pdf".
std::string_view extensionOf(OutputFormat format);

} // namespace tirelo
