/*
 * Keeps one drawing under way at a time and takes the next request when its answer has come. The
 * ask methods fill two waiting lists, timeline scales and preview requests, and `startNext` hands
 * one request to the painter. GLib's main loop calls `onAnswer` when the descriptor has something,
 * which reports the result through `events_` and starts the next. `drawing_` ties them together:
 * while it is set nothing else starts, and it says what the answer is for.
 */
#include "drawing_queue.h"

#include <glib-unix.h>

namespace tirelo::desktop {

void DrawingQueue::listen() {
    answerSource_ =
        g_unix_fd_add(painter_.descriptor(),
                      static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onAnswer, this);
}

DrawingQueue::~DrawingQueue() {
    if (answerSource_ != 0) {
        g_source_remove(answerSource_);
    }
}

void DrawingQueue::askTimelines(const std::set<int>& scales) {
    wantedScales_.insert(scales.begin(), scales.end());
    startNext();
}

void DrawingQueue::askFirst(const DrawingRequest& request) {
    if (drawing_) {
        return;
    }
    if (!painter_.start(request)) {
        painterGone();
        return;
    }
    drawing_ = request;
}

void DrawingQueue::askPreviews(int scale, const std::vector<std::string>& widgets,
                               unsigned gallery) {
    previewRequests_.push_back({WidgetRequest::placeholder, scale, widgets, gallery});
    previewRequests_.push_back({WidgetRequest::snapshot, scale, widgets, gallery});
    startNext();
}

// Drops only what still waits. A drawing already started goes on and is reported with its gallery
// number.
void DrawingQueue::forgetPreviews(unsigned gallery) {
    std::erase_if(previewRequests_,
                  [gallery](const DrawingRequest& request) { return request.gallery == gallery; });
}

bool DrawingQueue::drawingTimelineAt(int scale) const {
    return drawing_ && drawing_->kind == WidgetRequest::timeline && drawing_->scale == scale;
}

// Timelines go before previews, the smallest scale first: with scales 1 and 2 and a preview
// waiting, the order is 1, 2, preview. A scale asked for twice while it waits is drawn once.
void DrawingQueue::startNext() {
    if (drawing_) {
        return;
    }
    DrawingRequest request;
    if (!wantedScales_.empty()) {
        request.scale = *wantedScales_.begin();
        wantedScales_.erase(wantedScales_.begin());
        request.widgets = events_.shownWidgets();
        // With no widget shown this scale is dropped, and the call tries the next one or the
        // previews.
        if (request.widgets.empty()) {
            startNext();
            return;
        }
    } else if (!previewRequests_.empty()) {
        request = previewRequests_.front();
        previewRequests_.pop_front();
    } else {
        return;
    }
    if (!painter_.start(request)) {
        painterGone();
        return;
    }
    drawing_ = request;
}

void DrawingQueue::painterGone() {
    events_.painterGone(painter_.gone().value_or("the drawing process is gone"));
}

gboolean DrawingQueue::onAnswer(gint, GIOCondition condition, gpointer self) {
    auto* queue = static_cast<DrawingQueue*>(self);
    // Read even when nothing was asked: what came is discarded, never left to spin on.
    std::optional<DrawnSet> drawn = queue->painter_.finish();
    if (queue->painter_.gone() || (condition & (G_IO_HUP | G_IO_ERR))) {
        queue->answerSource_ = 0; // removed by returning G_SOURCE_REMOVE
        queue->painterGone();
        return G_SOURCE_REMOVE;
    }
    if (!queue->drawing_ || !drawn) {
        return G_SOURCE_CONTINUE; // unasked, or still under way
    }
    const DrawingRequest request = *queue->drawing_;
    drawn->scale = request.scale;
    // Cleared before the events, so that a handler which asks for more can start it at once; the
    // `startNext` below then does nothing.
    queue->drawing_.reset();
    if (!drawn->images.empty() && request.kind != WidgetRequest::placeholder) {
        queue->events_.languageRead(drawn->language);
    }
    if (request.kind == WidgetRequest::timeline) {
        queue->events_.timelineDrawn(*drawn);
    } else {
        queue->events_.previewsDrawn(*drawn, request.kind, request.gallery);
    }
    queue->startNext();
    return G_SOURCE_CONTINUE;
}

} // namespace tirelo::desktop
