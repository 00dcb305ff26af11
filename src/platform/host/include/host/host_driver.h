#pragma once

// Our stand-in for the platform's widget host: sends a request to a widget's provider, builds the
// widget's content for the entry it gets and lays it out in the family's size over its container
// background. It says how a widget is drawn (widgetRenderOptions); the drawing itself is the
// toolkit's render, called by the program's drawing path.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "host/widget.h"
#include "host/widget_request.h"
#include "toolkit/layout.h"
#include "toolkit/render.h"

namespace tirelo {

// The host's clock: which timeline entry is shown depends on it. Give the providers' clock.
using HostClock = std::function<std::chrono::system_clock::time_point()>;

// What a provider answered: the entry the host shows now, and for a timeline, how many entries
// it held and when to ask again.
struct RequestAnswer {
    HostedEntry entry;
    std::size_t entryCount = 1;
    std::optional<TimelineReloadPolicy> reload;
};

// Sends one request to the widget's provider; of a timeline, the entry shown at `clock`'s now.
// Throws std::logic_error when the provider breaks its contract (no completion, or a timeline
// without entries).
RequestAnswer sendRequest(const Widget& widget, WidgetRequest request,
                          const TimelineProviderContext& context, const HostClock& clock);

// Lays a widget's content out the way the host does: the container background (if the content
// carries one) over the whole family size, the content at the top-left corner of the rectangle
// inside the margins, centred on it along an axis where it answers larger. The root is a node of
// kind "widget" whose frame is the whole widget.
LayoutNode layoutWidget(const View& content, WidgetFamily family, const TextMeasurer& measurer);

struct HostedWidget {
    WidgetFamily family = WidgetFamily::systemSmall;
    WidgetRequest request = WidgetRequest::timeline;
    RequestAnswer answer;
    LayoutNode layout;
};

// One request for a widget in its first supported family, laid out with `measurer`.
HostedWidget hostWidget(const Widget& widget, WidgetRequest request, const TextMeasurer& measurer,
                        const HostClock& clock);

// How the host draws a widget of this family: its full size, clipped to the widget's corners.
RenderOptions widgetRenderOptions(WidgetFamily family, double scale, OutputFormat format);

} // namespace tirelo
