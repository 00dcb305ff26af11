#include "desktop/desktop_host.h"
#include "system/reload_timer.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "desktop/placement.h"
#include "desktop/settings_file.h"
#include "monitors.h"
#include "one_line.h"
#include "toolkit_messages.h"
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

    // Where each widget goes on the monitors as they are now: on its remembered monitor when
    // that is there, else at its default place on the primary one; inside the work area.
    std::vector<Placement> currentPlacements() {
        monitors_ = monitorsOf(display_);
        if (monitors_.empty()) {
            // No monitor at all for a moment (all unplugged): the windows stay where they are.
            return {};
        }
        std::vector<Size> sizes;
        std::vector<std::optional<Place>> remembered;
        for (const DesktopWidget& widget : widgets_) {
            sizes.push_back(widget.size);
            const auto found = places_.find(widget.id);
            remembered.push_back(found == places_.end() ? std::nullopt
                                                        : std::optional<Place>(found->second));
        }
        std::vector<Placement> placements =
            arrange(sizes, remembered, monitors_, primaryMonitor(display_));
        if (options_.verbose) {
            for (std::size_t i = 0; i < widgets_.size(); ++i) {
                const Monitor& monitor = monitors_[placements[i].monitor];
                err_ << widgets_[i].id << ": at " << placements[i].corner.x - monitor.geometry.x
                     << ", " << placements[i].corner.y - monitor.geometry.y << " on "
                     << oneLine(monitor.id) << '\n';
            }
        }
        return placements;
    }

    // Moves each window to its placement: layer surfaces by their margins on their monitor,
    // X11 windows in the display's points.
    void place(WidgetWindow& window, const Placement& placement) {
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
        const std::vector<Placement> placements = currentPlacements();
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            const DesktopWidget& widget = widgets_[i];
            WidgetWindow::Events events;
            events.scaleChanged = [this] { redrawRescaled(); };
            events.dragEnded = [this, i](Point corner) { remember(i, corner); };
            events.painted = [this, id = widget.id](int scale) {
                if (options_.verbose) {
                    err_ << id << ": on screen at " << scale << "x\n" << std::flush;
                }
            };
            windows_.push_back(std::make_unique<WidgetWindow>(widget, kind_, options_.clickThrough,
                                                              std::move(events)));
            windowMonitors_.push_back(placements.empty() ? 0 : placements[i].monitor);
            if (!placements.empty()) {
                place(*windows_.back(), placements[i]);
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
        const std::vector<Placement> placements = host->currentPlacements();
        for (std::size_t i = 0; i < placements.size(); ++i) {
            host->windowMonitors_[i] = placements[i].monitor;
            host->place(*host->windows_[i], placements[i]);
        }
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

    // Asks for every scale the windows show at; the drawings run one after the other.
    void redrawAll() {
        for (const auto& window : windows_) {
            wantedScales_.insert(window->scale());
        }
        startNext();
    }

    // Only the windows whose picture is not at their scale, and not twice the same scale.
    void redrawRescaled() {
        for (const auto& window : windows_) {
            if (window->pictureScale() != window->scale() && drawingScale_ != window->scale()) {
                wantedScales_.insert(window->scale());
            }
        }
        startNext();
    }

    void startNext() {
        if (drawingScale_ || wantedScales_.empty()) {
            return;
        }
        const int scale = *wantedScales_.begin();
        wantedScales_.erase(wantedScales_.begin());
        DrawingRequest request{DrawingKind::timeline, scale, {}};
        for (const DesktopWidget& widget : widgets_) {
            request.widgets.push_back(widget.id);
        }
        if (!painter_.start(request)) {
            fail("the drawing process is gone");
            return;
        }
        drawingScale_ = scale;
    }

    void apply(const DrawnSet& drawn) {
        if (drawn.images.size() == windows_.size()) {
            for (std::size_t i = 0; i < windows_.size(); ++i) {
                const DrawnImage& image = drawn.images[i];
                const Size size = widgets_[i].size;
                // The painter may draw at a lower scale than asked (each image says its own):
                // the window then shows it enlarged rather than nothing.
                const bool fits = image.scale >= 1 &&
                                  image.width == static_cast<int>(size.width) * image.scale &&
                                  image.height == static_cast<int>(size.height) * image.scale &&
                                  image.pixels.size() == static_cast<std::size_t>(image.width) *
                                                             static_cast<std::size_t>(image.height);
                // A window not shown yet takes the first picture, whatever its scale; the others
                // take pictures at their own scale only.
                if (fits && (!windows_[i]->shown() || windows_[i]->scale() == drawn.scale)) {
                    windows_[i]->show(image);
                }
            }
        }
        armReload(drawn.reload);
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
        if (!host->drawingScale_) {
            if (condition & (G_IO_HUP | G_IO_ERR)) {
                host->answerSource_ = 0; // removed by returning G_SOURCE_REMOVE
                host->fail("the drawing process is gone");
                return G_SOURCE_REMOVE;
            }
            (void)host->painter_.finish(); // unasked: read and discarded, never left to spin on
            return G_SOURCE_CONTINUE;
        }
        DrawnSet drawn = host->painter_.finish();
        drawn.scale = *host->drawingScale_;
        host->drawingScale_.reset();
        host->apply(drawn);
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
    std::vector<std::unique_ptr<WidgetWindow>> windows_;
    std::vector<Monitor> monitors_;
    std::vector<std::size_t> windowMonitors_; // each window's monitor, in monitors_
    std::map<std::string, Place> places_;
    guint answerSource_ = 0;
    std::set<int> wantedScales_;
    std::optional<int> drawingScale_;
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
    // The windows show pictures with nothing for a screen reader to read, so GTK's
    // accessibility bridge (a D-Bus connection and its buffers) is left out.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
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
