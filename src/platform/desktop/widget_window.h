#pragma once

// One widget's window: borderless, transparent outside the widget's shape, painting the picture
// it was given. On X11 it is a desktop window (or, when asked, a normal window) kept below the
// others, on every desktop, off the taskbar and pager, never focused; on Wayland with
// layer-shell, a surface on the BOTTOM layer anchored to the top-left corner by its margins; on
// GNOME Shell with the extension, a plain toplevel that the extension places and keeps below.
// The primary button drags it, unless clicks pass through.

#include <gtk/gtk.h>
#include <wayland-client.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/desktop_widgets.h"
#include "x11_desktop_stacking.h"
#include "x11_root_background.h"

namespace tirelo::desktop {

enum class SurfaceKind { x11Desktop, x11Normal, layerShell, waylandNormal, shellPlaced };

// Where a layer surface's compositor measures the pointer from while a button is held: the
// surface's place when the button went down, or its place as the compositor last applied it.
enum class PointerFrame { atPress, followsSurface };

class WidgetWindow {
  public:
    struct Events {
        std::function<void()> scaleChanged;
        std::function<void(Point)> dragEnded; // the new position
        std::function<void(int)> painted;     // a new picture reached the screen, at this scale
        std::function<void(const GdkEvent*)> menuRequested; // a secondary click
    };

    // Made hidden, at the top-left corner until moved.
    WidgetWindow(const DesktopWidget& widget, SurfaceKind kind, bool clickThrough,
                 PointerFrame dragFrame, Events events);
    ~WidgetWindow();
    WidgetWindow(const WidgetWindow&) = delete;
    WidgetWindow& operator=(const WidgetWindow&) = delete;

    // The device scale of the monitor the window is on.
    int scale() const;
    // Shows `image` (shown at once the first time).
    void show(const DrawnImage& image);
    bool shown() const { return shown_; }
    // The scale of the picture shown (0: none yet).
    int pictureScale() const;
    // Moves the window to `monitor`, its top-left corner at `position` in points: margins from
    // the monitor's corner for a layer surface, the display's points on X11. A drag in progress
    // keeps its own course.
    void moveTo(Point position, GdkMonitor* monitor);
    // Where the window is, in points (as `moveTo` takes them).
    Rect frame() const;

  private:
    static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
    static void onScaleChanged(GObject*, GParamSpec*, gpointer self);
    static void onCompositedChanged(GdkScreen*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean onManagerDragCheck(gpointer self);
    static constexpr unsigned managerDragCheckMs = 100;

    void place(Point position);
    // The X11 manager places the window only when it is mapped, and moves it only itself.
    bool managerPlaces() const;
    void map();
    void mapAnew();
    void commitMove();
    void reshape();

    GtkWidget* window_ = nullptr;
    SurfaceKind kind_;
    bool clickThrough_;
    PointerFrame dragFrame_;
    Point position_;
    Size size_;
    GdkMonitor* monitor_ = nullptr;
    Events events_;
    cairo_surface_t* picture_ = nullptr; // on X11, kept by the server
    int pictureWidth_ = 0;               // in pixels
    int pictureHeight_ = 0;
    bool shown_ = false;
    bool shaped_ = false;
    bool pictureIsNew_ = false;
    // X11 without a compositor: the desktop's background under the window, painted below the
    // picture, when the desktop publishes one (otherwise the window is shaped).
    std::optional<std::vector<BackgroundPiece>> background_;
    GdkPoint backgroundAt_{0, 0}; // the window's place on the root when the background was taken
    std::unique_ptr<RootBackgroundWatch> backgroundWatch_;
    // X11 desktop windows: kept on the desktop under the window manager's rule.
    std::shared_ptr<X11DesktopStacking> stacking_;
    // A drag in progress: where it started, in root (X11) or surface (Wayland) coordinates.
    bool dragging_ = false;
    Point dragPointer_;
    Point dragStart_;
    // A layer surface's drag: where the surface was for the events arriving now, and the moves
    // the compositor has not confirmed yet.
    Point eventsOrigin_;
    struct PendingMove {
        WidgetWindow* window = nullptr;
        Point origin;
        wl_callback* callback = nullptr;
        PendingMove() = default;
        ~PendingMove();
        PendingMove(const PendingMove&) = delete;
        PendingMove& operator=(const PendingMove&) = delete;
    };
    std::vector<std::unique_ptr<PendingMove>> pendingMoves_;
    // A drag the X11 manager carries out (weston's), and the check for its end.
    bool managerDragging_ = false;
    guint managerDragCheck_ = 0;
};

} // namespace tirelo::desktop
