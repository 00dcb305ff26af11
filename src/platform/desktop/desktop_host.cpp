#include "desktop/desktop_host.h"
#include "system/reload_timer.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "data_changes.h"
#include "desktop/shell_extension.h"
#include "desktop/toolkit_messages.h"
#include "display_choice.h"
#include "drawing_queue.h"
#include "session_bus.h"
#include "shell_extension.h"
#include "widget_choice.h"
#include "widget_places.h"
#include "widget_window.h"
#include "x11_window_manager.h"

namespace tirelo::desktop {
namespace {

// What a reload timer that cannot be made or set means for the widgets.
constexpr std::string_view noReload =
    "; the widgets are drawn again only when the data files change";

// Wires the desktop's parts: the windows, where they go (WidgetPlaces), which are shown
// (WidgetChoice), their drawings (DrawingQueue), and what draws them again: the data files'
// changes (DataChanges) and the timelines' reload date.
class Host {
  public:
    Host(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
         WidgetPainter& painter, FolderWatch& dataFiles, std::ostream& err)
        : widgets_(widgets), options_(options), dataFiles_(dataFiles), err_(err),
          drawings_(painter, drawingEvents()),
          choice_(widgets, options, drawings_, err, choiceEvents()) {}

    ~Host() {
        for (guint source : sources_) {
            g_source_remove(source);
        }
        if (trimIdle_ != 0) {
            g_source_remove(trimIdle_);
        }
    }

    // Reads which widgets are shown (before the toolkit starts) and, when `scale` is already
    // known, asks for their timelines at it: they are drawn while GTK starts and the windows are
    // made.
    void prepare(std::optional<int> scale) {
        choice_.readInitial();
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (choice_.shown()[i]) {
                shown.push_back(widgets_[i].id);
            }
        }
        if (scale && !shown.empty()) {
            drawings_.askFirst({WidgetRequest::timeline, *scale, std::move(shown)});
            firstScale_ = scale;
        }
    }

    int run(GdkDisplay* display, PointerFrame dragFrame) {
        kind_ = surfaceKind(display);
        dragFrame_ = dragFrame;
        places_.emplace(display, kind_, widgets_, choice_.shown(), windows_, shell_.get(),
                        options_.positionsFile, options_.keepSettings, options_.verbose, err_);
        makeWindows();
        places_->followMonitors();

        if (options_.stopDescriptor >= 0) {
            sources_.push_back(g_unix_fd_add(options_.stopDescriptor, G_IO_IN, onStop, this));
        }
        drawings_.listen();
        changes_.emplace(dataFiles_, [this] { dataChanged(); });
        if (Result<ReloadTimer> timer = ReloadTimer::make()) {
            reloadTimer_.emplace(std::move(timer).value());
            sources_.push_back(
                g_unix_fd_add(reloadTimer_->descriptor(), G_IO_IN, onReloadDue, this));
        } else {
            err_ << programName << ": " << oneLine(timer.reason()) << noReload << '\n';
        }

        // The windows at the scale of the drawing asked for in prepare() get their pictures from
        // it; the others are asked for now.
        std::set<int> scales = shownScales();
        if (firstScale_ && drawings_.drawingTimelineAt(*firstScale_)) {
            scales.erase(*firstScale_);
        }
        drawings_.askTimelines(scales);
        if (choice_.noneShown()) {
            choice_.openGallery();
        }
        if (status_ < 0) {
            gtk_main();
        }
        return std::max(status_, 0);
    }

  private:
    DrawingQueue::Events drawingEvents() {
        DrawingQueue::Events events;
        events.shownWidgets = [this] {
            std::vector<std::string> ids;
            for (std::size_t i = 0; i < widgets_.size(); ++i) {
                if (windows_[i]) {
                    ids.push_back(widgets_[i].id);
                }
            }
            return ids;
        };
        events.languageRead = [this](const std::string& language) {
            choice_.followLanguage(language);
        };
        events.timelineDrawn = [this](const DrawnSet& drawn) { apply(drawn); };
        events.previewsDrawn = [this](const DrawnSet& drawn, WidgetRequest kind, unsigned gallery) {
            choice_.showPreviews(drawn, kind, gallery);
        };
        events.painterGone = [this](const std::string& reason) { fail(reason); };
        return events;
    }

    WidgetChoice::Events choiceEvents() {
        WidgetChoice::Events events;
        events.shownChanged = [this](std::size_t i, bool shown) { shownChanged(i, shown); };
        events.putBack = [this] { places_->putBack(); };
        events.quit = [this] { stop(); };
        return events;
    }

    // Where a window was dropped and the monitors' changes come from the shell extension, which
    // places the windows.
    ShellExtension::Events shellEvents() {
        ShellExtension::Events events;
        events.dropped = [this](const std::string& title, Point corner) {
            for (std::size_t i = 0; i < widgets_.size(); ++i) {
                if (windows_[i] && widgets_[i].title == title) {
                    places_->dropped(i, corner);
                }
            }
        };
        events.monitorsChanged = [this] { places_->monitorsChanged(); };
        return events;
    }

    SurfaceKind surfaceKind(GdkDisplay* display) {
        if (GDK_IS_WAYLAND_DISPLAY(display) && startedByShellExtension()) {
            shell_ = ShellExtension::connect(shellEvents(), err_);
            if (shell_) {
                return SurfaceKind::shellPlaced;
            }
            err_ << programName
                 << ": the GNOME Shell extension that started the widgets does not answer on the "
                    "session bus: they are normal windows, placed by the compositor\n";
            return SurfaceKind::waylandNormal;
        }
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
                    "placed by the compositor (with Xwayland, they stay on the desktop)\n";
            return SurfaceKind::waylandNormal;
        }
        if (options_.normalWindows) {
            return SurfaceKind::x11Normal;
        }
        const std::string_view limitation =
            ruleForWindowManager(windowManagerName(gdk_display_get_default_screen(display)))
                .limitation;
        if (!limitation.empty()) {
            err_ << programName << ": " << limitation << '\n';
        }
        return SurfaceKind::x11Desktop;
    }

    void makeWindows() {
        places_->readKept();
        windows_.resize(widgets_.size());
        const std::vector<std::optional<Placement>> placements = places_->current();
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (choice_.shown()[i]) {
                makeWindow(i);
                if (!placements.empty()) {
                    places_->place(i, *placements[i]);
                }
            }
        }
    }

    void makeWindow(std::size_t i) {
        const DesktopWidget& widget = widgets_[i];
        WidgetWindow::Events events;
        events.scaleChanged = [this] { redrawRescaled(); };
        events.dragEnded = [this, i](Point corner) { places_->dropped(i, corner); };
        events.painted = [this, id = widget.id](int scale) {
            if (options_.verbose) {
                err_ << id << ": on screen at " << scale << "x\n" << std::flush;
            }
            giveBackFreedMemory();
        };
        events.menuRequested = [this, i](const GdkEvent* trigger) { choice_.openMenu(i, trigger); };
        windows_[i] = std::make_unique<WidgetWindow>(widget, kind_, options_.clickThrough,
                                                     dragFrame_, std::move(events));
    }

    // A widget added goes where a restart would put it, and shows once drawn; one removed goes.
    void shownChanged(std::size_t i, bool shown) {
        if (!shown) {
            windows_[i].reset();
            return;
        }
        makeWindow(i);
        places_->placeWithAdded(i);
        redrawAll();
    }

    // New data: the widgets and the gallery's previews are drawn again, whether the files were
    // replaced at once or written over a while.
    void dataChanged() {
        redrawAll();
        choice_.requestPreviews();
    }

    // Asks for every scale the windows show at; the drawings run one after the other.
    void redrawAll() { drawings_.askTimelines(shownScales()); }

    // Once new pictures are on screen and nothing else waits, the heap's free pages (those the
    // pictures passed through on their way to the X server) go back to the kernel rather than
    // staying written memory.
    void giveBackFreedMemory() {
        if (trimIdle_ != 0) {
            return;
        }
        trimIdle_ = g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer self) -> gboolean {
                static_cast<Host*>(self)->trimIdle_ = 0;
                ::malloc_trim(0);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    std::set<int> shownScales() const {
        std::set<int> scales;
        for (const auto& window : windows_) {
            if (window) {
                scales.insert(window->scale());
            }
        }
        return scales;
    }

    // Only the windows whose picture is not at their scale, and not twice the same scale.
    void redrawRescaled() {
        std::set<int> scales;
        for (const auto& window : windows_) {
            if (window && window->pictureScale() != window->scale() &&
                !drawings_.drawingTimelineAt(window->scale())) {
                scales.insert(window->scale());
            }
        }
        drawings_.askTimelines(scales);
    }

    // Each picture goes to the window of its widget.
    void apply(const DrawnSet& drawn) {
        for (const DrawnImage& image : drawn.images) {
            for (std::size_t i = 0; i < widgets_.size(); ++i) {
                if (widgets_[i].id == image.id) {
                    showIfFits(i, image, drawn.scale);
                }
            }
        }
        if (reloadTimer_) {
            if (Status armed = reloadTimer_->arm(drawn.reload); !armed) {
                err_ << programName << ": " << oneLine(armed.reason()) << noReload << '\n';
            }
        }
    }

    // The painter may draw at a lower scale than asked (each image says its own): the window
    // then shows it enlarged rather than nothing.
    void showIfFits(std::size_t i, const DrawnImage& image, int scale) {
        // A window not shown yet takes the first picture, whatever its scale; the others take
        // pictures at their own scale only.
        if (fits(image, widgets_[i]) && windows_[i] &&
            (!windows_[i]->shown() || windows_[i]->scale() == scale)) {
            windows_[i]->show(image);
        }
    }

    void stop() {
        status_ = 0;
        gtk_main_quit();
    }

    void fail(const std::string& message) {
        err_ << programName << ": " << oneLine(message) << '\n';
        status_ = 2;
        if (gtk_main_level() > 0) {
            gtk_main_quit();
        }
    }

    static gboolean onStop(gint, GIOCondition, gpointer self) {
        static_cast<Host*>(self)->stop();
        return G_SOURCE_CONTINUE;
    }

    static gboolean onReloadDue(gint, GIOCondition, gpointer self) {
        static_cast<Host*>(self)->reloadTimer_->drain();
        static_cast<Host*>(self)->redrawAll();
        return G_SOURCE_CONTINUE;
    }

    const std::vector<DesktopWidget>& widgets_;
    const DesktopOptions& options_;
    FolderWatch& dataFiles_;
    std::ostream& err_;

    SurfaceKind kind_ = SurfaceKind::x11Desktop;
    PointerFrame dragFrame_ = PointerFrame::followsSurface;
    std::unique_ptr<ShellExtension> shell_; // when the shell extension places the windows
    std::vector<std::unique_ptr<WidgetWindow>> windows_; // by catalogue index; null: not shown
    DrawingQueue drawings_;
    WidgetChoice choice_;
    std::optional<WidgetPlaces> places_;
    std::optional<DataChanges> changes_;
    std::optional<ReloadTimer> reloadTimer_;
    std::vector<guint> sources_;
    guint trimIdle_ = 0;
    std::optional<int> firstScale_; // of the drawing asked for before the toolkit started
    int status_ = -1;
};

// The scale GDK's windows will have, where the environment says it before the toolkit starts:
// GDK_SCALE, which its X11 backend follows as it reads it (a Wayland compositor gives its own).
std::optional<int> scaleBeforeStart(bool x11) {
    const char* scale = std::getenv("GDK_SCALE");
    if (!x11 || scale == nullptr) {
        return std::nullopt;
    }
    const long value = std::atol(scale);
    if (value < 0 || value > 8) {
        return std::nullopt;
    }
    return value == 0 ? 1 : static_cast<int>(value);
}

} // namespace

int runDesktopHost(const std::vector<DesktopWidget>& widgets, const DesktopOptions& options,
                   WidgetPainter& painter, FolderWatch& dataFiles, std::ostream& err) {
    keepToolkitQuiet(options.verbose, err);
    g_set_prgname(programName.data());
    // Screen readers listen on the session bus; without one (a bare X server, a service
    // started before the session) GTK's accessibility bridge would only warn that it has none,
    // so it is left out (with its D-Bus connection and buffers).
    if (!sessionBusAddress()) {
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
    }
    // Nothing is drawn with GL, but GTK would load the GL drivers (tens of megabytes) to choose
    // visuals.
    g_setenv("GDK_GL", "disable", TRUE);
    const char* backend = std::getenv("GDK_BACKEND");
    const char* x11Display = std::getenv("DISPLAY");
    // A connection handed over by the compositor (WAYLAND_SOCKET, as the shell extension starts
    // the widgets) serves one client only: a probe would use it up before GTK.
    const char* socket = std::getenv("WAYLAND_SOCKET");
    const bool handedOver = socket != nullptr && *socket != '\0';
    const std::optional<WaylandCompositor> compositor =
        handedOver ? std::nullopt : probeWaylandCompositor();
    applyDisplayChoice(startedByShellExtension()
                           ? DisplayChoice::waylandOfTheShell
                           : chooseDisplay(compositor,
                                           backend != nullptr && *backend != '\0'
                                               ? std::optional<std::string>(backend)
                                               : std::nullopt,
                                           x11Display != nullptr && *x11Display != '\0',
                                           options.verbose, err));
    const char* chosen = std::getenv("GDK_BACKEND");
    const bool onX11 =
        chosen != nullptr ? std::string_view(chosen) == "x11" : !compositor && !handedOver;
    Host host(widgets, options, painter, dataFiles, err);
    host.prepare(scaleBeforeStart(onX11));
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
    // sway reports a drag's pointer from where the surface was when the button went down.
    const bool pressFrame = compositor && compositor->family != WaylandCompositor::Family::kwin;
    return host.run(display, pressFrame ? PointerFrame::atPress : PointerFrame::followsSurface);
}

} // namespace tirelo::desktop
