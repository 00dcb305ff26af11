/*
 * Plays the host for one widget: asks its provider for an entry, builds the content for it and
 * lays that out in the size of a family. `hostWidget` runs the whole path, from the first
 * supported family through `sendRequest` to `layoutWidget`, and the steps can also be called
 * alone. Provider answers arrive through completions that must run before the request returns; a
 * missing or empty answer becomes an exception. The clock decides which entry of a timeline is
 * shown.
 */
#include "host/host_driver.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "toolkit/layout_engine.h"

namespace tirelo {
namespace {

// The entry shown now: the latest one whose date has come, or the first when none has yet.
const HostedEntry& currentEntry(const std::vector<HostedEntry>& entries,
                                std::chrono::system_clock::time_point now) {
    // The entries need no order, and of two with the same date the later in the list wins. With
    // entries at 9:00, 10:00 and 11:00, a clock at 10:30 shows the one of 10:00. The list must not
    // be empty, because of `front()`; `sendRequest` makes sure of that.
    const HostedEntry* shown = nullptr;
    for (const HostedEntry& entry : entries) {
        if (entry.date <= now && (shown == nullptr || entry.date >= shown->date)) {
            shown = &entry;
        }
    }
    return shown != nullptr ? *shown : entries.front();
}

// Lays `view` out for `room` and places its answer inside `room` by `alignment`.
LayoutNode layoutIn(const View& view, Rect room, Alignment alignment,
                    const TextMeasurer& measurer) {
    // The first layout is needed to learn the size that the view answers; its place in the room
    // can only be worked out from that.
    LayoutNode node =
        layout(view, Proposal{room.width, room.height}, Point{room.x, room.y}, measurer);
    const double x = room.x + alignedOffset(room.width, node.frame.width, alignment.horizontal);
    const double y = room.y + alignedOffset(room.height, node.frame.height, alignment.vertical);
    // Moves by the difference from where the frame is now, so the result holds wherever the layout
    // put it.
    translate(node, x - node.frame.x, y - node.frame.y);
    return node;
}

} // namespace

std::string_view nameOf(WidgetRequest request) {
    switch (request) {
    case WidgetRequest::placeholder:
        return "placeholder";
    case WidgetRequest::snapshot:
        return "snapshot";
    case WidgetRequest::timeline:
        return "timeline";
    }
    // Reached only by a value that is none of the enumerators.
    return "timeline";
}

RequestAnswer sendRequest(const Widget& widget, WidgetRequest request,
                          const TimelineProviderContext& context, const HostClock& clock) {
    switch (request) {
    case WidgetRequest::placeholder:
        return RequestAnswer{widget.placeholder(context), 1, std::nullopt};
    case WidgetRequest::snapshot: {
        // The completion writes to this local by reference, so a provider that kept it and called
        // it after returning would write to a dead variable. If it is called twice, the last
        // answer counts.
        std::optional<RequestAnswer> answer;
        widget.getSnapshot(context, [&](const HostedEntry& entry) {
            answer = RequestAnswer{entry, 1, std::nullopt};
        });
        if (!answer) {
            throw std::logic_error("the provider of " + widget.kind() +
                                   " did not answer the snapshot request");
        }
        return *answer;
    }
    case WidgetRequest::timeline: {
        std::optional<RequestAnswer> answer;
        // Noted apart from a missing answer, so that the two errors can be told apart, and thrown
        // only once the provider has returned, not through its code.
        bool empty = false;
        widget.getTimeline(context, [&](const Timeline<HostedEntry>& timeline) {
            if (timeline.entries.empty()) {
                empty = true;
                return;
            }
            // The clock is read when the answer arrives, not when the request is sent. The shown
            // entry is copied, as the timeline may end with the callback.
            answer = RequestAnswer{currentEntry(timeline.entries, clock()), timeline.entries.size(),
                                   timeline.policy};
        });
        if (empty) {
            throw std::logic_error("the provider of " + widget.kind() +
                                   " answered a timeline without entries");
        }
        if (!answer) {
            throw std::logic_error("the provider of " + widget.kind() +
                                   " did not answer the timeline request");
        }
        return *answer;
    }
    }
    throw std::logic_error("unknown request");
}

LayoutNode layoutWidget(const View& content, WidgetFamily family, const TextMeasurer& measurer) {
    const Size size = sizeOf(family);
    LayoutNode root;
    root.kind = LayoutKind::widget;
    root.frame = Rect{0, 0, size.width, size.height};

    // The content function hands its backdrop over as a container background on the content's
    // root: the background fills the whole widget, the content keeps to the margins.
    View foreground = content;
    // Only the outermost modifier is looked at: a container background under another modifier is
    // laid out with the content like any other view.
    if (const auto* modified = std::get_if<ModifiedNode>(&content.node().content)) {
        if (const auto* background =
                std::get_if<ContainerBackgroundModifier>(&modified->modifier)) {
            // Added before the content, so the background is the first child when there is one. It
            // is proposed the full size, without margins.
            root.children.push_back(layoutIn(background->background,
                                             Rect{0, 0, size.width, size.height},
                                             background->alignment, measurer));
            foreground = modified->child;
        }
    }

    const double margin = host::contentMargin;
    const Rect contentRect{margin, margin, size.width - 2 * margin, size.height - 2 * margin};
    LayoutNode laidOut = layout(foreground, Proposal{contentRect.width, contentRect.height},
                                Point{contentRect.x, contentRect.y}, measurer);
    // Content that answers larger than its rectangle is centred on it, per axis; otherwise it
    // keeps the rectangle's top-left corner.
    const double dx =
        laidOut.frame.width > contentRect.width ? (contentRect.width - laidOut.frame.width) / 2 : 0;
    // In a rectangle 100 high, content 120 high gets -10 and sticks out by 10 at the top and at
    // the bottom.
    const double dy = laidOut.frame.height > contentRect.height
                          ? (contentRect.height - laidOut.frame.height) / 2
                          : 0;
    translate(laidOut, contentRect.x + dx - laidOut.frame.x, contentRect.y + dy - laidOut.frame.y);
    root.children.push_back(std::move(laidOut));
    return root;
}

HostedWidget hostWidget(const Widget& widget, WidgetRequest request, const TextMeasurer& measurer,
                        const HostClock& clock) {
    // Checked before `front()`, which is undefined on an empty list.
    if (widget.supportedFamilies().empty()) {
        throw std::logic_error("the widget " + widget.kind() + " offers no size");
    }
    HostedWidget hosted;
    hosted.family = widget.supportedFamilies().front();
    hosted.request = request;
    hosted.answer =
        sendRequest(widget, request, TimelineProviderContext{hosted.family, false}, clock);
    // The content is built here, from the copy of the entry kept in the answer.
    hosted.layout = layoutWidget(hosted.answer.entry.content(), hosted.family, measurer);
    return hosted;
}

// Takes the size from `sizeOf`, as `layoutWidget` does for its root frame, so the drawing and the
// layout cover the same area.
RenderOptions widgetRenderOptions(WidgetFamily family, double scale, OutputFormat format) {
    return RenderOptions{sizeOf(family), scale, format, host::cornerRadius};
}

} // namespace tirelo
