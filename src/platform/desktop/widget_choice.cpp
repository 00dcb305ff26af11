/*
 * Decides which widgets are shown and carries each change to the desktop, the settings file and
 * the gallery. readInitial() sizes shown_ and must come before the methods that index it; after
 * that the menu and the gallery both make their changes through setShown(). A number,
 * galleryOpening_, ties previews to the gallery that asked for them, and a closed gallery is freed
 * later from an idle callback.
 */
#include "widget_choice.h"

#include <algorithm>
#include <optional>

#include "base/messages.h"
#include "desktop/menu_texts.h"
#include "desktop/shown_widgets.h"

namespace tirelo::desktop {

WidgetChoice::WidgetChoice(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
                           DrawingQueue& drawings, std::ostream& err, Events events)
    : widgets_(widgets), options_(options), drawings_(drawings), err_(err),
      events_(std::move(events)) {}

bool WidgetChoice::noneShown() const {
    return std::find(shown_.begin(), shown_.end(), true) == shown_.end();
}

void WidgetChoice::readInitial() {
    // A choice on the command line wins, and the file is then not read.
    std::optional<std::vector<std::string>> ids = options_.onlyWidgets;
    if (!ids) {
        Result<ShownIds> read = readShownWidgets(options_.shownFile);
        if (!read) {
            err_ << programName << ": ignoring " << oneLine(options_.shownFile.string()) << " ("
                 << oneLine(read.reason()) << "): all the widgets are shown\n";
        }
        // A failed read becomes nullopt, the same as no list, so it shows all the widgets rather
        // than none.
        ids = read.value_or(std::nullopt);
    }
    // Without a list all start as shown; with one all start hidden and the loop turns on those
    // named, so ids that match no widget are ignored.
    shown_.assign(widgets_.size(), !ids.has_value());
    for (std::size_t i = 0; ids && i < widgets_.size(); ++i) {
        shown_[i] = std::find(ids->begin(), ids->end(), widgets_[i].id) != ids->end();
    }
}

void WidgetChoice::setShown(std::size_t i, bool shown) {
    if (shown_[i] == shown) {
        return;
    }
    // Changed first: keepShown(), the gallery update and noneShown() below all read it.
    shown_[i] = shown;
    events_.shownChanged(i, shown);
    if (options_.verbose) {
        err_ << widgets_[i].id << (shown ? ": added" : ": removed") << '\n';
    }
    keepShown();
    if (gallery_ && gallery_->open()) {
        gallery_->update(shown_, menuTexts(language_));
    }
    // With the last widget gone there is no widget menu left to open, so the gallery comes up as
    // the place to add one again.
    if (noneShown()) {
        openGallery();
    }
}

void WidgetChoice::keepShown() {
    if (options_.onlyWidgets || !options_.keepSettings) {
        return; // chosen on the command line for this run only, or nowhere to keep them
    }
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (shown_[i]) {
            ids.push_back(widgets_[i].id);
        }
    }
    if (const Status written = writeShownWidgets(options_.shownFile, ids); !written) {
        err_ << programName << ": cannot keep the shown widgets in "
             << oneLine(options_.shownFile.string()) << ": " << oneLine(written.reason()) << '\n';
    }
}

void WidgetChoice::openMenu(std::size_t i, const GdkEvent* trigger) {
    std::vector<bool> addable(widgets_.size());
    for (std::size_t j = 0; j < widgets_.size(); ++j) {
        addable[j] = !shown_[j];
    }
    MenuActions actions;
    actions.remove = [this, i] { setShown(i, false); };
    actions.add = [this](std::size_t j) { setShown(j, true); };
    actions.putBack = [this] { events_.putBack(); };
    actions.edit = [this] { openGallery(); };
    actions.quit = [this] { events_.quit(); };
    menu_.open(trigger, widgets_[i], widgets_, addable, menuTexts(language_), std::move(actions));
}

WidgetChoice::~WidgetChoice() {
    // The idle callback holds a bare `this` and must not run after the object is gone.
    if (closedIdle_ != 0) {
        g_source_remove(closedIdle_);
    }
}

void WidgetChoice::openGallery() {
    if (gallery_ && gallery_->open()) {
        gallery_->present();
        return;
    }
    // A gallery closed a moment ago, not let go yet, is let go now: it is not the one shown.
    if (closedIdle_ != 0) {
        // This also cancels the callback's check for no shown widgets, so the program does not
        // stop while a new gallery opens.
        g_source_remove(closedIdle_);
        closedIdle_ = 0;
    }
    gallery_.reset();
    GalleryWindow::Events events;
    events.setShown = [this](std::size_t i, bool shown) { setShown(i, shown); };
    events.closed = [this] { galleryClosed(); };
    events.scaleChanged = [this] { requestPreviews(); };
    gallery_ = std::make_unique<GalleryWindow>(widgets_, shown_, menuTexts(language_),
                                               options_.verbose, err_, std::move(events));
    // Raised before the request, so that previews asked for an earlier gallery carry an older
    // number and showPreviews() drops them.
    ++galleryOpening_;
    requestPreviews();
}

// The gallery's window is gone: nothing more is drawn for it, and it is let go from the main
// loop (the window's own destroy handler is still running).
void WidgetChoice::galleryClosed() {
    drawings_.forgetPreviews(galleryOpening_);
    closedIdle_ = g_idle_add(
        [](gpointer self) {
            auto* choice = static_cast<WidgetChoice*>(self);
            // The source ends with this run: with its id cleared, neither the destructor nor
            // openGallery() tries to remove it again.
            choice->closedIdle_ = 0;
            choice->gallery_.reset();
            // With no widget and no gallery, nothing would be left on screen to add one from.
            if (choice->noneShown()) {
                choice->err_ << programName
                             << ": no widget is shown and \"Edit widgets\" was closed: "
                                "stopping\n";
                choice->events_.quit();
            }
            return G_SOURCE_REMOVE;
        },
        this);
}

void WidgetChoice::requestPreviews() {
    if (!gallery_ || !gallery_->open()) {
        return;
    }
    std::vector<std::string> ids;
    for (const DesktopWidget& widget : widgets_) {
        ids.push_back(widget.id);
    }
    drawings_.askPreviews(gallery_->scale(), ids, galleryOpening_);
}

void WidgetChoice::showPreviews(const DrawnSet& drawn, WidgetRequest kind, unsigned gallery) {
    // An answer for a gallery closed since is dropped: its cards are gone.
    if (gallery_ && gallery_->open() && gallery == galleryOpening_ && !drawn.images.empty()) {
        gallery_->showPreviews(drawn, kind);
    }
}

void WidgetChoice::followLanguage(const std::string& language) {
    // A closed gallery needs no update: openGallery() and openMenu() take their texts from
    // language_ each time.
    if (language != language_) {
        language_ = language;
        if (gallery_ && gallery_->open()) {
            gallery_->update(shown_, menuTexts(language_));
        }
    }
}

} // namespace tirelo::desktop
