#pragma once

// Which widgets are shown, and the two ways people choose them: the menu of a widget and "Edit
// widgets" (the gallery, with its previews). The choice is kept in the shown file unless the
// command line chose the widgets for this run; both follow the snapshot's language.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/desktop_host.h"
#include "drawing_queue.h"
#include "gallery_window.h"
#include "widget_menu.h"

namespace tirelo::desktop {

class WidgetChoice {
  public:
    struct Events {
        std::function<void(std::size_t, bool)> shownChanged; // catalogue index, shown or not
        std::function<void()> putBack;                       // from the menu
        std::function<void()> quit;                          // the program ends, with status 0
    };

    // The gallery's previews are asked of `drawings`.
    WidgetChoice(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
                 DrawingQueue& drawings, std::ostream& err, Events events);
    ~WidgetChoice();
    WidgetChoice(const WidgetChoice&) = delete;
    WidgetChoice& operator=(const WidgetChoice&) = delete;

    // By catalogue index.
    const std::vector<bool>& shown() const { return shown_; }
    bool noneShown() const;
    // The widgets named on the command line, else those kept in the shown file, else all.
    void readInitial();
    // Shows or removes widget `i`, keeps the choice and, when none is left, opens the gallery
    // (the only way back then).
    void setShown(std::size_t i, bool shown);
    // The menu of widget `i`, at the pointer of `trigger`.
    void openMenu(std::size_t i, const GdkEvent* trigger);
    // "Edit widgets": the placeholders at once, then the snapshot's pictures.
    void openGallery();
    // Asks for the gallery's previews again, when it is open (new data, a new scale).
    void requestPreviews();
    // Previews asked for by the opening `gallery`: shown when that gallery is still open.
    void showPreviews(const DrawnSet& drawn, WidgetRequest kind, unsigned gallery);
    void followLanguage(const std::string& language);

  private:
    void keepShown();
    void galleryClosed();

    const std::vector<DesktopWidget>& widgets_;
    const DesktopOptions& options_;
    DrawingQueue& drawings_;
    std::ostream& err_;
    Events events_;
    std::vector<bool> shown_;
    std::string language_; // of the snapshot, as the drawing said
    WidgetMenu menu_;
    std::unique_ptr<GalleryWindow> gallery_;
    unsigned galleryOpening_ = 0; // the opening gallery_ is, counted from 1
    guint closedIdle_ = 0;        // lets go of a closed gallery from the main loop
};

} // namespace tirelo::desktop
