#include "widget_places.h"

#include "base/messages.h"
#include "desktop/alignment.h"
#include "desktop/settings_file.h"
#include "monitors.h"

namespace tirelo::desktop {

WidgetPlaces::WidgetPlaces(GdkDisplay* display, SurfaceKind kind,
                           const std::vector<DesktopWidget>& widgets,
                           const std::vector<bool>& shown,
                           const std::vector<std::unique_ptr<WidgetWindow>>& windows,
                           ShellExtension* shell, std::filesystem::path positionsFile,
                           bool keepPlaces, bool verbose, std::ostream& err)
    : display_(display), kind_(kind), widgets_(widgets), shown_(shown), windows_(windows),
      shell_(shell), positionsFile_(std::move(positionsFile)), keepPlaces_(keepPlaces),
      verbose_(verbose), err_(err), windowMonitors_(widgets.size()) {}

WidgetPlaces::~WidgetPlaces() {
    if (replaceIdle_ != 0) {
        g_source_remove(replaceIdle_);
    }
    g_signal_handlers_disconnect_by_data(display_, this);
    for (int i = 0; i < gdk_display_get_n_monitors(display_); ++i) {
        g_signal_handlers_disconnect_by_data(gdk_display_get_monitor(display_, i), this);
    }
}

void WidgetPlaces::readKept() {
    Result<SettingsFile> settings = SettingsFile::read(positionsFile_);
    if (!settings) {
        err_ << programName << ": cannot read " << oneLine(positionsFile_.string()) << " ("
             << oneLine(settings.reason())
             << "): the widgets go to their default places, and it is left as it is\n";
        return;
    }
    std::vector<std::string> ids;
    for (const DesktopWidget& widget : widgets_) {
        ids.push_back(widget.id);
    }
    PlacesRead read = readPlaces(*settings, ids);
    for (const std::string& problem : read.problems) {
        err_ << programName << ": in " << oneLine(positionsFile_.string()) << ", "
             << oneLine(problem) << ": that widget goes to its default place\n";
    }
    places_ = std::move(read.places);
}

std::vector<std::optional<Placement>> WidgetPlaces::current() {
    monitors_ = monitorsOf(display_);
    if (shell_ != nullptr) {
        shell_->applyMonitors(monitors_);
    }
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
        if (verbose_) {
            const Monitor& monitor = monitors_[arranged[k].monitor];
            err_ << widgets_[i].id << ": at " << arranged[k].corner.x - monitor.geometry.x << ", "
                 << arranged[k].corner.y - monitor.geometry.y << " on " << oneLine(monitor.id)
                 << '\n';
        }
    }
    return placements;
}

// Layer surfaces go by their margins on their monitor, X11 windows and those that the shell
// extension places in the display's points.
void WidgetPlaces::place(std::size_t i, const Placement& placement) {
    WidgetWindow& window = *windows_[i];
    windowMonitors_[i] = placement.monitor;
    const Monitor& monitor = monitors_[placement.monitor];
    GdkMonitor* gdkMonitor = gdk_display_get_monitor(display_, static_cast<int>(placement.monitor));
    if (kind_ == SurfaceKind::layerShell) {
        window.moveTo(
            {placement.corner.x - monitor.geometry.x, placement.corner.y - monitor.geometry.y},
            gdkMonitor);
    } else {
        window.moveTo(placement.corner, gdkMonitor);
    }
    if (shell_ != nullptr) {
        shell_->place(widgets_[i].title, placement.corner);
    }
}

// The default places change with the set shown, as when a small work area puts the widgets in
// one row.
void WidgetPlaces::placeWithAdded(std::size_t added) {
    const std::vector<std::optional<Placement>> placements = current();
    for (std::size_t j = 0; j < placements.size(); ++j) {
        if (windows_[j] && j != added && placements[j]) {
            place(j, *placements[j]);
        }
    }
    if (!placements.empty()) {
        place(added, aligned(added, *placements[added]));
    }
}

// Where window `i` is, in the display's points (a layer surface's frame is in margins from its
// monitor's corner).
Rect WidgetPlaces::displayFrame(std::size_t i) const {
    Rect frame = windows_[i]->frame();
    if (kind_ == SurfaceKind::layerShell && windowMonitors_[i] < monitors_.size()) {
        frame.x += monitors_[windowMonitors_[i]].geometry.x;
        frame.y += monitors_[windowMonitors_[i]].geometry.y;
    }
    return frame;
}

// The frames of the shown widgets other than `except`, in the display's points.
std::vector<Rect> WidgetPlaces::framesBut(std::size_t except) const {
    std::vector<Rect> frames;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (windows_[i] && i != except) {
            frames.push_back(displayFrame(i));
        }
    }
    return frames;
}

// `placement` lined up with the other widgets and the margins of its monitor's work area, and
// moved off any widget there.
Placement WidgetPlaces::aligned(std::size_t i, Placement placement) const {
    const Size size = widgets_[i].size;
    const Rect frame{placement.corner.x, placement.corner.y, size.width, size.height};
    placement.corner = alignDrop(frame, monitors_[placement.monitor].workArea, framesBut(i));
    return placement;
}

// A dragged widget lines up with the others and the margins of the work area of the monitor it
// is dropped on, and never lands on another.
void WidgetPlaces::dropped(std::size_t i, Point corner) {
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

// Only the places' keys are forgotten: what else the file holds stays.
void WidgetPlaces::putBack() {
    places_.clear();
    if (keepPlaces_) {
        const Status written = updateSettingsFile(positionsFile_, [&](SettingsFile& settings) {
            for (const DesktopWidget& widget : widgets_) {
                for (const char* key : {"monitor", "x", "y"}) {
                    settings.remove(widget.id, key);
                }
            }
        });
        if (!written) {
            err_ << programName << ": cannot forget the places in "
                 << oneLine(positionsFile_.string()) << ": " << oneLine(written.reason()) << '\n';
        }
    }
    replace();
}

// Every shown window to its place on the monitors as they are now.
void WidgetPlaces::replace() {
    const std::vector<std::optional<Placement>> placements = current();
    for (std::size_t i = 0; i < placements.size(); ++i) {
        if (windows_[i] && placements[i]) {
            place(i, *placements[i]);
        }
    }
}

// A drag ended with the widget at `corner`: margins from its monitor's corner for a layer
// surface, the display's points otherwise. Its place is kept on the monitor it is on.
void WidgetPlaces::remember(std::size_t i, Point corner) {
    if (monitors_.empty()) {
        return;
    }
    std::size_t monitor = windowMonitors_[i];
    if (kind_ != SurfaceKind::layerShell) {
        monitor = monitorUnder(corner, widgets_[i].size, monitors_);
        corner = {corner.x - monitors_[monitor].geometry.x,
                  corner.y - monitors_[monitor].geometry.y};
    }
    windowMonitors_[i] = monitor;
    const Place place{monitors_[monitor].id, corner};
    const std::string& id = widgets_[i].id;
    places_[id] = place;
    if (!keepPlaces_) {
        return;
    }
    const Status written = updateSettingsFile(
        positionsFile_, [&](SettingsFile& settings) { writePlace(settings, id, place); });
    if (!written) {
        err_ << programName << ": cannot keep the place of " << id << " in "
             << oneLine(positionsFile_.string()) << ": " << oneLine(written.reason()) << '\n';
    } else if (verbose_) {
        err_ << id << ": moved to " << corner.x << ", " << corner.y << " on "
             << oneLine(place.monitor) << '\n';
    }
}

// One idle call handles a burst of monitor signals.
void WidgetPlaces::followMonitors() {
    g_signal_connect_swapped(display_, "monitor-added", G_CALLBACK(onMonitorAdded), this);
    g_signal_connect_swapped(display_, "monitor-removed", G_CALLBACK(onMonitorsChanged), this);
    for (int i = 0; i < gdk_display_get_n_monitors(display_); ++i) {
        watchMonitor(gdk_display_get_monitor(display_, i));
    }
}

void WidgetPlaces::watchMonitor(GdkMonitor* monitor) {
    for (const char* signal : {"notify::geometry", "notify::workarea", "notify::scale-factor"}) {
        g_signal_connect_swapped(monitor, signal, G_CALLBACK(onMonitorsChanged), this);
    }
}

void WidgetPlaces::onMonitorAdded(gpointer self, GdkMonitor* monitor) {
    static_cast<WidgetPlaces*>(self)->watchMonitor(monitor);
    onMonitorsChanged(self);
}

void WidgetPlaces::onMonitorsChanged(gpointer self) {
    auto* places = static_cast<WidgetPlaces*>(self);
    if (places->replaceIdle_ == 0) {
        places->replaceIdle_ = g_idle_add(onReplace, places);
    }
}

gboolean WidgetPlaces::onReplace(gpointer self) {
    auto* places = static_cast<WidgetPlaces*>(self);
    places->replaceIdle_ = 0;
    places->replace();
    // A new scale reaches each window as its own scale-factor change, which redraws it.
    return G_SOURCE_REMOVE;
}

} // namespace tirelo::desktop
