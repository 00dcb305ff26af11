#include "desktop/desktop_host.h"
#include "system/reload_timer.h"

#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "desktop/alignment.h"
#include "desktop/placement.h"
#include "desktop/shown_widgets.h"
#include "gallery_window.h"
#include "widget_menu.h"
#include "widget_window.h"

namespace tirelo::desktop {
namespace {

constexpr std::string_view programName = "tirelo-widgets";
// Quiet time that ends a burst of changes to the data files, and the longest a writer that
// never pauses waits for a drawing: the same as `watch`.
constexpr guint debounceMilliseconds = 75;
constexpr gint64 longestBurstMicroseconds = 1'000'000;

std::string displayNameOf(GdkDisplay* display) {
    std::string name = gdk_display_get_name(display);
    // ":1" and ":1.0" are the same X11 display.
    if (GDK_IS_X11_DISPLAY(display)) {
        const std::size_t colon = name.rfind(':');
        const std::size_t dot = name.rfind('.');
        if (colon != std::string::npos && dot != std::string::npos && dot > colon) {
            name.erase(dot);
        }
    }
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// Holds a lock named after the display for as long as the process lives; false when another
// process holds it.
bool lockDisplay(const std::string& display, std::ostream& err, int& lockFd) {
    const std::string path =
        std::string(g_get_user_runtime_dir()) + "/tirelo-widgets-desktop-" + display + ".lock";
    lockFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        // No place for a lock (a read-only runtime folder): run without the check.
        return true;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        err << programName << ": the widgets are already on display " << display << '\n';
        return false;
    }
    return true;
}

Rect rectOf(const GdkRectangle& r) {
    return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
            static_cast<double>(r.height)};
}

class Host {
  public:
    Host(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
         WidgetPainter& painter, const ChangeSource& changes, std::ostream& err)
        : widgets_(widgets), options_(options), painter_(painter), changes_(changes), err_(err) {}

    ~Host() {
        for (guint source : sources_) {
            g_source_remove(source);
        }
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

        sources_.push_back(g_unix_signal_add(SIGINT, onStop, this));
        sources_.push_back(g_unix_signal_add(SIGTERM, onStop, this));
        sources_.push_back(g_unix_fd_add(painter_.descriptor(),
                                         static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                         onAnswer, this));
        if (changes_.descriptor >= 0) {
            sources_.push_back(g_unix_fd_add(changes_.descriptor, G_IO_IN, onChange, this));
        }
        if (Result<ReloadTimer> timer = ReloadTimer::make()) {
            reloadTimer_.emplace(std::move(timer).value());
            sources_.push_back(
                g_unix_fd_add(reloadTimer_->descriptor(), G_IO_IN, onReloadDue, this));
        }

        redrawAll();
        if (std::find(shown_.begin(), shown_.end(), true) == shown_.end()) {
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

    struct ScreenArea {
        Rect workArea;              // of the primary monitor
        std::vector<Rect> monitors; // where a remembered place may be
    };

    // The primary monitor's, or on X11 the one holding `at` when given.
    ScreenArea screenArea(std::optional<Point> at = std::nullopt) {
        GdkMonitor* primary = gdk_display_get_primary_monitor(display_);
        if (at && kind_ != SurfaceKind::layerShell) {
            primary = gdk_display_get_monitor_at_point(display_, static_cast<int>(at->x),
                                                       static_cast<int>(at->y));
        }
        if (primary == nullptr) {
            primary = gdk_display_get_monitor(display_, 0);
        }
        GdkRectangle geometry{0, 0, 1280, 800};
        GdkRectangle workArea = geometry;
        if (primary != nullptr) {
            gdk_monitor_get_geometry(primary, &geometry);
            gdk_monitor_get_workarea(primary, &workArea);
        }
        std::vector<Rect> monitors;
        Rect area = rectOf(workArea);
        if (kind_ == SurfaceKind::layerShell) {
            // Layer surfaces are placed by margins from their monitor's corner.
            area.x -= geometry.x;
            area.y -= geometry.y;
            monitors.push_back(
                {0, 0, static_cast<double>(geometry.width), static_cast<double>(geometry.height)});
        } else {
            for (int i = 0; i < gdk_display_get_n_monitors(display_); ++i) {
                GdkRectangle r;
                gdk_monitor_get_geometry(gdk_display_get_monitor(display_, i), &r);
                monitors.push_back(rectOf(r));
            }
        }
        return {area, monitors};
    }

    // Where each shown widget goes on the monitors as they are now (by catalogue index): its
    // remembered place when that is still on a monitor, else its default place among the
    // shown widgets.
    std::vector<Point> currentPlaces() {
        const auto [area, monitors] = screenArea();
        std::vector<Size> sizes;
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (shown_[i]) {
                sizes.push_back(widgets_[i].size);
                shown.push_back(i);
            }
        }
        const std::vector<Point> defaults = defaultPlaces(sizes, area);
        std::vector<Point> places(widgets_.size());
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::size_t i = shown[k];
            places[i] = defaults[k];
            if (auto found = positions_.find(widgets_[i].id);
                found != positions_.end() &&
                placeIsVisible(found->second, widgets_[i].size, monitors)) {
                places[i] = found->second;
            }
            if (options_.verbose) {
                err_ << widgets_[i].id << ": at " << places[i].x << ", " << places[i].y << '\n';
            }
        }
        return places;
    }

    void makeWindows() {
        PositionsRead read = readPositions(options_.positionsFile);
        if (read.problem) {
            err_ << programName << ": ignoring " << options_.positionsFile.string() << " ("
                 << *read.problem << "): the widgets go to their default places\n";
        }
        positions_ = read.positions;
        shown_ = initiallyShown();
        windows_.resize(widgets_.size());
        const std::vector<Point> places = currentPlaces();
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (shown_[i]) {
                makeWindow(i, places[i]);
            }
        }
    }

    // The widgets named on the command line, else those kept in the shown file, else all.
    std::vector<bool> initiallyShown() {
        std::optional<std::vector<std::string>> ids = options_.onlyWidgets;
        if (!ids) {
            ShownRead read = readShownWidgets(options_.shownFile);
            if (read.problem) {
                err_ << programName << ": ignoring " << options_.shownFile.string() << " ("
                     << *read.problem << "): all the widgets are shown\n";
            }
            ids = read.ids;
        }
        std::vector<bool> shown(widgets_.size(), !ids.has_value());
        for (std::size_t i = 0; ids && i < widgets_.size(); ++i) {
            shown[i] = std::find(ids->begin(), ids->end(), widgets_[i].id) != ids->end();
        }
        return shown;
    }

    void makeWindow(std::size_t i, Point place) {
        const DesktopWidget& widget = widgets_[i];
        WidgetWindow::Events events;
        events.scaleChanged = [this] { redrawRescaled(); };
        events.dragEnded = [this, i](Point position) { dropped(i, position); };
        events.painted = [this, id = widget.id](int scale) {
            if (options_.verbose) {
                err_ << id << ": on screen at " << scale << "x\n" << std::flush;
            }
        };
        events.menuRequested = [this, i](const GdkEvent* trigger) { openMenu(i, trigger); };
        windows_[i] = std::make_unique<WidgetWindow>(widget, kind_, options_.clickThrough, place,
                                                     std::move(events));
    }

    // The frames of the shown widgets other than `except`.
    std::vector<Rect> framesBut(std::size_t except) const {
        std::vector<Rect> frames;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (windows_[i] && i != except) {
                frames.push_back(windows_[i]->frame());
            }
        }
        return frames;
    }

    // A dragged widget lines up with the others and the margins, and never lands on another.
    void dropped(std::size_t i, Point position) {
        const Rect frame{position.x, position.y, widgets_[i].size.width, widgets_[i].size.height};
        const Point centre{frame.x + frame.width / 2, frame.y + frame.height / 2};
        const Point aligned = alignDrop(frame, screenArea(centre).workArea, framesBut(i));
        windows_[i]->moveTo(aligned);
        remember(widgets_[i].id, aligned);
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
            // Its remembered or default place, moved off any widget that is there now.
            const Point place = currentPlaces()[i];
            const Size size = widgets_[i].size;
            makeWindow(i, alignDrop({place.x, place.y, size.width, size.height},
                                    screenArea().workArea, framesBut(i)));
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
        if (std::find(shown_.begin(), shown_.end(), true) == shown_.end()) {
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
                    if (std::find(host->shown_.begin(), host->shown_.end(), true) ==
                        host->shown_.end()) {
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
                 << options_.shownFile.string() << ": " << *problem << '\n';
        }
    }

    // Every widget goes back to its default place, and the remembered places are forgotten.
    void putBack() {
        positions_.clear();
        if (auto problem = writePositions(options_.positionsFile, positions_)) {
            err_ << programName << ": cannot keep the positions in "
                 << options_.positionsFile.string() << ": " << *problem << '\n';
        }
        const std::vector<Point> places = currentPlaces();
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (windows_[i]) {
                windows_[i]->moveTo(places[i]);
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
        const std::vector<Point> places = host->currentPlaces();
        for (std::size_t i = 0; i < host->windows_.size(); ++i) {
            if (host->windows_[i]) {
                host->windows_[i]->moveTo(places[i]);
            }
        }
        // A new scale reaches each window as its own scale-factor change, which redraws it.
        return G_SOURCE_REMOVE;
    }

    void remember(const std::string& id, Point position) {
        positions_[id] = position;
        if (auto problem = writePositions(options_.positionsFile, positions_)) {
            err_ << programName << ": cannot keep the positions in "
                 << options_.positionsFile.string() << ": " << *problem << '\n';
        } else if (options_.verbose) {
            err_ << id << ": moved to " << position.x << ", " << position.y << '\n';
        }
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
        const bool fits = image.scale == scale &&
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

    static gboolean onStop(gpointer self) {
        auto* host = static_cast<Host*>(self);
        host->status_ = 0;
        gtk_main_quit();
        return G_SOURCE_CONTINUE;
    }

    static gboolean onAnswer(gint, GIOCondition condition, gpointer self) {
        auto* host = static_cast<Host*>(self);
        if (!host->drawing_) {
            if (condition & (G_IO_HUP | G_IO_ERR)) {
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
            host->redrawAll();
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
        host->redrawAll();
        host->requestPreviews();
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
    std::map<std::string, DrawnImage> lastImages_; // the latest timeline picture, by widget id
    WidgetMenu menu_;
    std::unique_ptr<GalleryWindow> gallery_;
    std::deque<DrawingRequest> previewRequests_;
    std::string language_; // of the snapshot, as the drawing said
    Positions positions_;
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
    g_set_prgname(programName.data());
    // Screen readers listen on the session bus; without one (a bare X server, a service
    // started before the session) GTK's accessibility bridge would only warn that it has none.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((bus == nullptr || *bus == '\0') &&
        (runtime == nullptr || ::access((std::string(runtime) + "/bus").c_str(), F_OK) != 0)) {
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* x11 = std::getenv("DISPLAY");
        const char* name = wayland != nullptr && *wayland != '\0' ? wayland
                           : x11 != nullptr && *x11 != '\0'       ? x11
                                                                  : nullptr;
        err << programName << ": cannot open the display"
            << (name != nullptr ? std::string(" ") + name : std::string(": none is set")) << '\n';
        return 2;
    }
    // After gtk_init, which sets the class from the program name with a capital first letter.
    gdk_set_program_class(programName.data());
    GdkDisplay* display = gdk_display_get_default();
    int lockFd = -1;
    if (!lockDisplay(displayNameOf(display), err, lockFd)) {
        return 2;
    }
    int status = 0;
    {
        Host host(widgets, options, painter, changes, err);
        status = host.run(display);
    }
    if (lockFd >= 0) {
        ::close(lockFd);
    }
    return status;
}

} // namespace tirelo::desktop
