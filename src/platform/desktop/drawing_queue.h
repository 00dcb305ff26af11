#pragma once

// The desktop's drawings, one at a time: the shown widgets' timelines at each scale a window
// shows, first, then the gallery's previews. Asks the painter and hands on its answers.

#include <glib.h>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/desktop_widgets.h"

namespace tirelo::desktop {

class DrawingQueue {
  public:
    struct Events {
        // The widgets a timeline drawing is for: those shown when it starts.
        std::function<std::vector<std::string>()> shownWidgets;
        // A snapshot's language, as a drawing that read it said (placeholders read none).
        std::function<void(const std::string&)> languageRead;
        std::function<void(const DrawnSet&)> timelineDrawn;
        // Previews asked for by the opening `gallery` of "Edit widgets".
        std::function<void(const DrawnSet&, WidgetRequest, unsigned gallery)> previewsDrawn;
        // The painter can draw no more, for that reason.
        std::function<void(const std::string&)> painterGone;
    };

    DrawingQueue(WidgetPainter& painter, Events events)
        : painter_(painter), events_(std::move(events)) {}
    ~DrawingQueue();
    DrawingQueue(const DrawingQueue&) = delete;
    DrawingQueue& operator=(const DrawingQueue&) = delete;

    // Listens on the painter's descriptor from now on.
    void listen();
    // Asks for the shown widgets' timelines at each of `scales`.
    void askTimelines(const std::set<int>& scales);
    // Asks for `request` now, when nothing else is asked for yet: the first drawing, before the
    // windows are made.
    void askFirst(const DrawingRequest& request);
    // Asks for every widget of `widgets`, as placeholders and then from the snapshot, for the
    // opening `gallery` of "Edit widgets".
    void askPreviews(int scale, const std::vector<std::string>& widgets, unsigned gallery);
    // Asks nothing more for the opening `gallery`, which is closed.
    void forgetPreviews(unsigned gallery);
    // True while the timelines are being drawn at `scale`.
    bool drawingTimelineAt(int scale) const;

  private:
    void startNext();
    static gboolean onAnswer(gint, GIOCondition condition, gpointer self);
    void painterGone();

    WidgetPainter& painter_;
    Events events_;
    guint answerSource_ = 0;
    std::set<int> wantedScales_;
    std::deque<DrawingRequest> previewRequests_;
    std::optional<DrawingRequest> drawing_; // the request being drawn
};

} // namespace tirelo::desktop
