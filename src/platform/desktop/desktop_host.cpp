#include "desktop/desktop_host.h"
#include "system/reload_timer.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "desktop/alignment.h"
#include "desktop/placement.h"
#include "desktop/settings_file.h"
#include "desktop/shown_widgets.h"
#include "desktop/toolkit_messages.h"
#include "gallery_window.h"
#include "monitors.h"
#include "one_line.h"
#include "widget_menu.h"
#include "widget_window.h"

namespace tirelo::desktop {
namespace {

constexpr std::string_view programName = "tirelo-widgets";
// Quiet time that ends a burst of changes to the data files, and the longest a writer that
// never pauses waits for a drawing: the same as `watch`.
constexpr guint debounceMilliseconds = 75;
constexpr gint64 longestBurstMicroseconds = 1'000'000;

class Host {
  public:
    Host(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
         WidgetPainter& painter, const ChangeSource& changes, std::ostream& err)
        : widgets_(widgets), options_(options), painter_(painter), changes_(changes), err_(err) {}

    ~Host() {
        for (guint source : sources_) {
            g_source_remove(source);
        }
        removeSource(answerSource_);
        removeSource(quietTimer_);
        removeSource(replaceIdle_);
        if (display_ != nullptr) {
            g_signal_handlers_disconnect_by_data(display_, this);
            for (int i = 0; i < gdk_display_get_n_monitors(display_); ++i) {
                g_signal_handlers_disconnect_by_data(gdk_display_get_monitor(display_, i), this);
            }
        }
    }

    int run(GdkDisplay* display) {
        display_ = display;
        kind_ = surfaceKind(display);
        makeWindows();
        watchMonitors();

        if (options_.stopDescriptor >= 0) {
            sources_.push_back(g_unix_fd_add(options_.stopDescriptor, G_IO_IN, onStop, this));
        }
        answerSource_ =
            g_unix_fd_add(painter_.descriptor(),
                          static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onAnswer, this);
        if (changes_.descriptor >= 0) {
            sources_.push_back(g_unix_fd_add(changes_.descriptor, G_IO_IN, onChange, this));
        }
        if (Result<ReloadTimer> timer = ReloadTimer::make()) {
            reloadTimer_.emplace(std::move(timer).value());
            sources_.push_back(
                g_unix_fd_add(reloadTimer_->descriptor(), G_IO_IN, onReloadDue, this));
        }

        redrawAll();
        if (noneShown()) {
            openGallery();
        }
        if (status_ < 0) {
            gtk_main();
        }
        return std::max(status_, 0);
    }

  private:
    SurfaceKind surfaceKind(GdkDisplay* display) {
        if (GDK_IS_WAYLAND_DISPLAY(display)) {
            // gtk-layer-shell warns on its own when the protocol is missing; our one line below
            // says it with what it means for the widgets.
            const GLogFunc previous = g_log_set_default_handler(
                [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
            const bool supported = gtk_layer_is_supported();
            g_log_set_default_handler(previous, nullptr);
            if (supported) {
                return SurfaceKind::layerShell;
            }
            err_ << programName
                 << ": this Wayland compositor has no layer-shell: the widgets are normal windows, "
                    "placed by the compositor\n";
            return SurfaceKind::waylandNormal;
        }
        return options_.normalWindows ? SurfaceKind::x11Normal : SurfaceKind::x11Desktop;
    }

    // Where each shown widget goes on the monitors as they are now (by catalogue index; none
    // for a widget not shown): on its remembered monitor when that is there, else at its default
    // place among the shown widgets on the primary one; inside the work area.
    std::vector<std::optional<Placement>> currentPlacements() {
        monitors_ = monitorsOf(display_);
        if (monitors_.empty()) {
            // No monitor at all for a moment (all unplugged): the windows stay where they are.
            return {};
        }
        std::vector<Size> sizes;
        std::vector<std::optional<Place>> remembered;
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (!shown_[i]) {
                continue;
            }
            shown.push_back(i);
            sizes.push_back(widgets_[i].size);
            const auto found = places_.find(widgets_[i].id);
            remembered.push_back(found == places_.end() ? std::nullopt
                                                        : std::optional<Place>(found->second));
        }
        const std::vector<Placement> arranged =
            arrange(sizes, remembered, monitors_, primaryMonitor(display_));
        std::vector<std::optional<Placement>> placements(widgets_.size());
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::size_t i = shown[k];
            placements[i] = arranged[k];
            if (options_.verbose) {
                const Monitor& monitor = monitors_[arranged[k].monitor];
                err_ << widgets_[i].id << ": at " << arranged[k].corner.x - monitor.geometry.x
                     << ", " << arranged[k].corner.y - monitor.geometry.y << " on "
                     << oneLine(monitor.id) << '\n';
            }
        }
        return placements;
    }

    // Moves each window to its placement: layer surfaces by their margins on their monitor,
    // X11 windows in the display's points.
    void place(std::size_t i, const Placement& placement) {
        WidgetWindow& window = *windows_[i];
        windowMonitors_[i] = placement.monitor;
        const Monitor& monitor = monitors_[placement.monitor];
        GdkMonitor* gdkMonitor =
            gdk_display_get_monitor(display_, static_cast<int>(placement.monitor));
        if (kind_ == SurfaceKind::layerShell) {
            window.moveTo(
                {placement.corner.x - monitor.geometry.x, placement.corner.y - monitor.geometry.y},
                gdkMonitor);
        } else {
            window.moveTo(placement.corner, gdkMonitor);
        }
    }

    void readPlaces() {
        Result<SettingsFile> settings = SettingsFile::read(options_.positionsFile);
        if (!settings) {
            err_ << programName << ": cannot read " << oneLine(options_.positionsFile.string())
                 << " (" << oneLine(settings.reason())
                 << "): the widgets go to their default places, and it is left as it is\n";
            return;
        }
        std::vector<std::string> ids;
        for (const DesktopWidget& widget : widgets_) {
            ids.push_back(widget.id);
        }
        PlacesRead read = desktop::readPlaces(*settings, ids);
        for (const std::string& problem : read.problems) {
            err_ << programName << ": in " << oneLine(options_.positionsFile.string()) << ", "
                 << oneLine(problem) << ": that widget goes to its default place\n";
        }
        places_ = std::move(read.places);
    }

    void makeWindows() {
        readPlaces();
        shown_ = initiallyShown();
        windows_.resize(widgets_.size());
        windowMonitors_.resize(widgets_.size());
        const std::vector<std::optional<Placement>> placements = currentPlacements();
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (shown_[i]) {
                makeWindow(i);
                if (!placements.empty()) {
                    place(i, *placements[i]);
                }
            }
        }
    }

    // The widgets named on the command line, else those kept in the shown file, else all.
    std::vector<bool> initiallyShown() {
        std::optional<std::vector<std::string>> ids = options_.onlyWidgets;
        if (!ids) {
            ShownRead read = readShownWidgets(options_.shownFile);
            if (read.problem) {
                err_ << programName << ": ignoring " << oneLine(options_.shownFile.string()) << " ("
                     << oneLine(*read.problem) << "): all the widgets are shown\n";
            }
            ids = read.ids;
        }
        std::vector<bool> shown(widgets_.size(), !ids.has_value());
        for (std::size_t i = 0; ids && i < widgets_.size(); ++i) {
            shown[i] = std::find(ids->begin(), ids->end(), widgets_[i].id) != ids->end();
        }
        return shown;
    }

    bool noneShown() const { return std::find(shown_.begin(), shown_.end(), true) == shown_.end(); }

    void makeWindow(std::size_t i) {
        const DesktopWidget& widget = widgets_[i];
        WidgetWindow::Events events;
        events.scaleChanged = [this] { redrawRescaled(); };
        events.dragEnded = [this, i](Point corner) { dropped(i, corner); };
        events.painted = [this, id = widget.id](int scale) {
            if (options_.verbose) {
                err_ << id << ": on screen at " << scale << "x\n" << std::flush;
            }
        };
        events.menuRequested = [this, i](const GdkEvent* trigger) { openMenu(i, trigger); };
        windows_[i] =
            std::make_unique<WidgetWindow>(widget, kind_, options_.clickThrough, std::move(events));
    }

    // Where window `i` is, in the display's points (a layer surface's frame is in margins from
    // its monitor's corner).
    Rect displayFrame(std::size_t i) const {
        Rect frame = windows_[i]->frame();
        if (kind_ == SurfaceKind::layerShell && windowMonitors_[i] < monitors_.size()) {
            frame.x += monitors_[windowMonitors_[i]].geometry.x;
            frame.y += monitors_[windowMonitors_[i]].geometry.y;
        }
        return frame;
    }

    // The frames of the shown widgets other than `except`, in the display's points.
    std::vector<Rect> framesBut(std::size_t except) const {
        std::vector<Rect> frames;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (windows_[i] && i != except) {
                frames.push_back(displayFrame(i));
            }
        }
        return frames;
    }

    // `placement` lined up with the other widgets and the margins of its monitor's work area,
    // and moved off any widget there.
    Placement aligned(std::size_t i, Placement placement) const {
        const Size size = widgets_[i].size;
        const Rect frame{placement.corner.x, placement.corner.y, size.width, size.height};
        placement.corner = alignDrop(frame, monitors_[placement.monitor].workArea, framesBut(i));
        return placement;
    }

    // A dragged widget lines up with the others and the margins of the work area of the
    // monitor it is dropped on, and never lands on another. `corner` is as a drag ends:
    // margins from its monitor's corner for a layer surface, the display's points otherwise.
    void dropped(std::size_t i, Point corner) {
        if (monitors_.empty()) {
            remember(i, corner);
            return;
        }
        Placement placement{windowMonitors_[i], corner};
        if (kind_ == SurfaceKind::layerShell) {
            placement.corner.x += monitors_[placement.monitor].geometry.x;
            placement.corner.y += monitors_[placement.monitor].geometry.y;
        } else {
            placement.monitor = monitorUnder(corner, widgets_[i].size, monitors_);
        }
        placement = aligned(i, placement);
        place(i, placement);
        const Rect& geometry = monitors_[placement.monitor].geometry;
        remember(i, kind_ == SurfaceKind::layerShell
                        ? Point{placement.corner.x - geometry.x, placement.corner.y - geometry.y}
                        : placement.corner);
    }

    void openMenu(std::size_t i, const GdkEvent* trigger) {
        std::vector<bool> addable(widgets_.size());
        for (std::size_t j = 0; j < widgets_.size(); ++j) {
            addable[j] = !shown_[j];
        }
        MenuActions actions;
        actions.remove = [this, i] { setShown(i, false); };
        actions.add = [this](std::size_t j) { setShown(j, true); };
        actions.putBack = [this] { putBack(); };
        actions.edit = [this] { openGallery(); };
        actions.quit = [this] {
            status_ = 0;
            gtk_main_quit();
        };
        menu_.open(trigger, widgets_[i], widgets_, addable, menuTexts(language_),
                   std::move(actions));
    }

    void setShown(std::size_t i, bool shown) {
        if (shown_[i] == shown) {
            return;
        }
        shown_[i] = shown;
        if (shown) {
            // The widgets go where a restart would put them (the default places change with
            // the set shown, as when a small work area puts them in one row), the new one moved
            // off any widget that is there.
            const std::vector<std::optional<Placement>> placements = currentPlacements();
            makeWindow(i);
            for (std::size_t j = 0; j < placements.size(); ++j) {
                if (windows_[j] && j != i && placements[j]) {
                    place(j, *placements[j]);
                }
            }
            if (!placements.empty()) {
                place(i, aligned(i, *placements[i]));
            }
            if (auto last = lastImages_.find(widgets_[i].id); last != lastImages_.end()) {
                showIfFits(i, last->second, last->second.scale);
            }
            redrawAll();
        } else {
            windows_[i].reset();
        }
        if (options_.verbose) {
            err_ << widgets_[i].id << (shown ? ": added" : ": removed") << '\n';
        }
        keepShown();
        if (gallery_) {
            gallery_->update(shown_, menuTexts(language_));
        }
        if (noneShown()) {
            openGallery(); // the only way back while no widget is shown
        }
    }

    void followLanguage(const std::string& language) {
        if (language != language_) {
            language_ = language;
            if (gallery_) {
                gallery_->update(shown_, menuTexts(language_));
            }
        }
    }

    // "Edit widgets": the placeholders at once, then the snapshot's pictures.
    void openGallery() {
        if (gallery_) {
            gallery_->present();
            return;
        }
        GalleryWindow::Events events;
        events.setShown = [this](std::size_t i, bool shown) { setShown(i, shown); };
        events.closed = [this] {
            // Destroyed from the main loop: the window's own handler is still running.
            g_idle_add(
                [](gpointer self) {
                    auto* host = static_cast<Host*>(self);
                    host->gallery_.reset();
                    if (host->noneShown()) {
                        host->err_ << programName
                                   << ": no widget is shown and \"Edit widgets\" was closed: "
                                      "stopping\n";
                        host->status_ = 0;
                        gtk_main_quit();
                    }
                    return G_SOURCE_REMOVE;
                },
                this);
        };
        events.scaleChanged = [this] { requestPreviews(); };
        gallery_ = std::make_unique<GalleryWindow>(widgets_, shown_, menuTexts(language_),
                                                   options_.verbose, err_, std::move(events));
        requestPreviews();
    }

    void requestPreviews() {
        if (!gallery_) {
            return;
        }
        std::vector<std::string> ids;
        for (const DesktopWidget& widget : widgets_) {
            ids.push_back(widget.id);
        }
        const int scale = gallery_->scale();
        previewRequests_.push_back({DrawingKind::placeholder, scale, ids});
        previewRequests_.push_back({DrawingKind::snapshot, scale, ids});
        startNext();
    }

    void keepShown() {
        if (options_.onlyWidgets) {
            return; // chosen on the command line for this run only
        }
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (shown_[i]) {
                ids.push_back(widgets_[i].id);
            }
        }
        if (auto problem = writeShownWidgets(options_.shownFile, ids)) {
            err_ << programName << ": cannot keep the shown widgets in "
                 << oneLine(options_.shownFile.string()) << ": " << oneLine(*problem) << '\n';
        }
    }

    // Every widget goes back to its default place: the remembered places are forgotten (only
    // their keys: what else the file holds stays).
    void putBack() {
        places_.clear();
        const Status written =
            updateSettingsFile(options_.positionsFile, [&](SettingsFile& settings) {
                for (const DesktopWidget& widget : widgets_) {
                    for (const char* key : {"monitor", "x", "y"}) {
                        settings.remove(widget.id, key);
                    }
                }
            });
        if (!written) {
            err_ << programName << ": cannot forget the places in "
                 << oneLine(options_.positionsFile.string()) << ": " << oneLine(written.reason())
                 << '\n';
        }
        replace();
    }

    // Every shown window to its place on the monitors as they are now.
    void replace() {
        const std::vector<std::optional<Placement>> placements = currentPlacements();
        for (std::size_t i = 0; i < placements.size(); ++i) {
            if (windows_[i] && placements[i]) {
                place(i, *placements[i]);
            }
        }
    }

    // Monitors come, go, change size or scale: the widgets move back onto them. One idle call
    // handles a burst of such signals.
    void watchMonitors() {
        g_signal_connect_swapped(display_, "monitor-added", G_CALLBACK(onMonitorAdded), this);
        g_signal_connect_swapped(display_, "monitor-removed", G_CALLBACK(onMonitorsChanged), this);
        for (int i = 0; i < gdk_display_get_n_monitors(display_); ++i) {
            watchMonitor(gdk_display_get_monitor(display_, i));
        }
    }

    void watchMonitor(GdkMonitor* monitor) {
        for (const char* signal :
             {"notify::geometry", "notify::workarea", "notify::scale-factor"}) {
            g_signal_connect_swapped(monitor, signal, G_CALLBACK(onMonitorsChanged), this);
        }
    }

    static void onMonitorAdded(gpointer self, GdkMonitor* monitor) {
        static_cast<Host*>(self)->watchMonitor(monitor);
        onMonitorsChanged(self);
    }

    static void onMonitorsChanged(gpointer self) {
        auto* host = static_cast<Host*>(self);
        if (host->replaceIdle_ == 0) {
            host->replaceIdle_ = g_idle_add(onReplace, host);
        }
    }

    static gboolean onReplace(gpointer self) {
        auto* host = static_cast<Host*>(self);
        host->replaceIdle_ = 0;
        host->replace();
        // A new scale reaches each window as its own scale-factor change, which redraws it.
        return G_SOURCE_REMOVE;
    }

    // A drag ended with the widget at `corner`: margins from its monitor's corner for a layer
    // surface, the display's points otherwise. Its place is kept on the monitor it is on.
    void remember(std::size_t index, Point corner) {
        if (monitors_.empty()) {
            return;
        }
        std::size_t monitor = windowMonitors_[index];
        if (kind_ != SurfaceKind::layerShell) {
            monitor = monitorUnder(corner, widgets_[index].size, monitors_);
            corner = {corner.x - monitors_[monitor].geometry.x,
                      corner.y - monitors_[monitor].geometry.y};
        }
        windowMonitors_[index] = monitor;
        const Place place{monitors_[monitor].id, corner};
        const std::string& id = widgets_[index].id;
        places_[id] = place;
        const Status written =
            updateSettingsFile(options_.positionsFile,
                               [&](SettingsFile& settings) { writePlace(settings, id, place); });
        if (!written) {
            err_ << programName << ": cannot keep the place of " << id << " in "
                 << oneLine(options_.positionsFile.string()) << ": " << oneLine(written.reason())
                 << '\n';
        } else if (options_.verbose) {
            err_ << id << ": moved to " << corner.x << ", " << corner.y << " on "
                 << oneLine(place.monitor) << '\n';
        }
    }

    // New data: the widgets and the gallery's previews are drawn again, whether the files were
    // replaced at once or written over a while.
    void dataChanged() {
        redrawAll();
        requestPreviews();
    }

    // Asks for every scale the windows show at; the drawings run one after the other.
    void redrawAll() {
        for (const auto& window : windows_) {
            if (window) {
                wantedScales_.insert(window->scale());
            }
        }
        startNext();
    }

    // Only the windows whose picture is not at their scale, and not twice the same scale.
    void redrawRescaled() {
        for (const auto& window : windows_) {
            if (window && window->pictureScale() != window->scale() &&
                !(drawing_ && drawing_->kind == DrawingKind::timeline &&
                  drawing_->scale == window->scale())) {
                wantedScales_.insert(window->scale());
            }
        }
        startNext();
    }

    // One drawing at a time: the shown widgets' timelines first, then the gallery's previews.
    void startNext() {
        if (drawing_) {
            return;
        }
        DrawingRequest request;
        if (!wantedScales_.empty()) {
            request.scale = *wantedScales_.begin();
            wantedScales_.erase(wantedScales_.begin());
            for (std::size_t i = 0; i < widgets_.size(); ++i) {
                if (windows_[i]) {
                    request.widgets.push_back(widgets_[i].id);
                }
            }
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
            fail("the drawing process is gone");
            return;
        }
        drawing_ = request;
    }

    // Each picture goes to the window of its widget.
    void apply(const DrawnSet& drawn) {
        for (const DrawnImage& image : drawn.images) {
            for (std::size_t i = 0; i < widgets_.size(); ++i) {
                if (widgets_[i].id == image.id) {
                    showIfFits(i, image, drawn.scale);
                }
            }
            lastImages_[image.id] = image;
        }
        armReload(drawn.reload);
    }

    void showIfFits(std::size_t i, const DrawnImage& image, int scale) {
        const Size size = widgets_[i].size;
        // The painter may draw at a lower scale than asked (each image says its own): the
        // window then shows it enlarged rather than nothing.
        const bool fits = image.scale >= 1 &&
                          image.width == static_cast<int>(size.width) * image.scale &&
                          image.height == static_cast<int>(size.height) * image.scale &&
                          image.pixels.size() == static_cast<std::size_t>(image.width) *
                                                     static_cast<std::size_t>(image.height);
        // A window not shown yet takes the first picture, whatever its scale; the others take
        // pictures at their own scale only.
        if (fits && windows_[i] && (!windows_[i]->shown() || windows_[i]->scale() == scale)) {
            windows_[i]->show(image);
        }
    }

    void armReload(std::optional<std::chrono::system_clock::time_point> date) {
        if (reloadTimer_) {
            (void)reloadTimer_->arm(date);
        }
    }

    void fail(const std::string& message) {
        err_ << programName << ": " << message << '\n';
        status_ = 2;
        if (gtk_main_level() > 0) {
            gtk_main_quit();
        }
    }

    static void removeSource(guint& source) {
        if (source != 0) {
            g_source_remove(source);
            source = 0;
        }
    }

    static gboolean onStop(gint, GIOCondition, gpointer self) {
        auto* host = static_cast<Host*>(self);
        host->status_ = 0;
        gtk_main_quit();
        return G_SOURCE_CONTINUE;
    }

    static gboolean onAnswer(gint, GIOCondition condition, gpointer self) {
        auto* host = static_cast<Host*>(self);
        if (!host->drawing_) {
            if (condition & (G_IO_HUP | G_IO_ERR)) {
                host->answerSource_ = 0; // removed by returning G_SOURCE_REMOVE
                host->fail("the drawing process is gone");
                return G_SOURCE_REMOVE;
            }
            (void)host->painter_.finish(); // unasked: read and discarded, never left to spin on
            return G_SOURCE_CONTINUE;
        }
        DrawnSet drawn = host->painter_.finish();
        const DrawingRequest request = *host->drawing_;
        drawn.scale = request.scale;
        host->drawing_.reset();
        if (!drawn.images.empty() && request.kind != DrawingKind::placeholder) {
            host->followLanguage(drawn.language);
        }
        if (request.kind == DrawingKind::timeline) {
            host->apply(drawn);
        } else if (host->gallery_ && !drawn.images.empty()) {
            host->gallery_->showPreviews(drawn, request.kind);
        }
        host->startNext();
        return G_SOURCE_CONTINUE;
    }

    // A burst of changes is drawn once the writer paused for the debounce time, or once it has
    // lasted the longest burst.
    static gboolean onChange(gint, GIOCondition, gpointer self) {
        auto* host = static_cast<Host*>(self);
        const FileChange change = host->changes_.readEvents();
        if (change == FileChange::none) {
            return G_SOURCE_CONTINUE;
        }
        if (change == FileChange::complete) {
            removeSource(host->quietTimer_);
            host->dataChanged();
            return G_SOURCE_CONTINUE;
        }
        const gint64 now = g_get_monotonic_time();
        if (host->quietTimer_ == 0) {
            host->burstStart_ = now;
        }
        removeSource(host->quietTimer_);
        const gint64 left = host->burstStart_ + longestBurstMicroseconds - now;
        const guint wait = static_cast<guint>(
            std::clamp<gint64>(left / 1000, 0, static_cast<gint64>(debounceMilliseconds)));
        host->quietTimer_ = g_timeout_add(wait, onSettled, host);
        return G_SOURCE_CONTINUE;
    }

    static gboolean onSettled(gpointer self) {
        auto* host = static_cast<Host*>(self);
        host->quietTimer_ = 0;
        host->dataChanged();
        return G_SOURCE_REMOVE;
    }

    static gboolean onReloadDue(gint, GIOCondition, gpointer self) {
        static_cast<Host*>(self)->reloadTimer_->drain();
        static_cast<Host*>(self)->redrawAll();
        return G_SOURCE_CONTINUE;
    }

    const std::vector<DesktopWidget>& widgets_;
    const DesktopOptions& options_;
    WidgetPainter& painter_;
    const ChangeSource& changes_;
    std::ostream& err_;

    GdkDisplay* display_ = nullptr;
    SurfaceKind kind_ = SurfaceKind::x11Desktop;
    std::vector<bool> shown_;                            // by catalogue index
    std::vector<std::unique_ptr<WidgetWindow>> windows_; // by catalogue index; null: not shown
    std::vector<Monitor> monitors_;
    std::vector<std::size_t> windowMonitors_; // each window's monitor, in monitors_
    std::map<std::string, Place> places_;
    std::map<std::string, DrawnImage> lastImages_; // the latest timeline picture, by widget id
    WidgetMenu menu_;
    std::unique_ptr<GalleryWindow> gallery_;
    std::deque<DrawingRequest> previewRequests_;
    std::string language_; // of the snapshot, as the drawing said
    guint answerSource_ = 0;
    std::set<int> wantedScales_;
    std::optional<DrawingRequest> drawing_; // the request being drawn
    std::vector<guint> sources_;
    guint quietTimer_ = 0;
    guint replaceIdle_ = 0;
    gint64 burstStart_ = 0;
    std::optional<ReloadTimer> reloadTimer_;
    int status_ = -1;
};

} // namespace

int runDesktopHost(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
                   WidgetPainter& painter, const ChangeSource& changes, std::ostream& err) {
    keepToolkitQuiet(options.verbose, err);
    g_set_prgname(programName.data());
    // Screen readers listen on the session bus; without one (a bare X server, a service
    // started before the session) GTK's accessibility bridge would only warn that it has none,
    // so it is left out (with its D-Bus connection and buffers).
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((bus == nullptr || *bus == '\0') &&
        (runtime == nullptr || ::access((std::string(runtime) + "/bus").c_str(), F_OK) != 0)) {
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
    }
    // Nothing is drawn with GL, but GTK would load the GL drivers (tens of megabytes) to choose
    // visuals.
    g_setenv("GDK_GL", "disable", TRUE);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* x11 = std::getenv("DISPLAY");
        const char* name = wayland != nullptr && *wayland != '\0' ? wayland
                           : x11 != nullptr && *x11 != '\0'       ? x11
                                                                  : nullptr;
        err << programName << ": cannot open the display"
            << (name != nullptr ? " " + oneLine(name) : std::string(": none is set")) << '\n';
        return 2;
    }
    // After gtk_init, which sets the class from the program name with a capital first letter.
    gdk_set_program_class(programName.data());
    GdkDisplay* display = gdk_display_get_default();
    endWhenTheDisplayGoes(display, gdk_display_get_name(display));
    Host host(widgets, options, painter, changes, err);
    return host.run(display);
}

} // namespace tirelo::desktop
