#include "widget_window.h"

#include "x11_shape.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <cmath>

#include "accessible.h"
#include "drawn_surface.h"

namespace tirelo::desktop {
namespace {

bool onX11(SurfaceKind kind) {
    return kind == SurfaceKind::x11Desktop || kind == SurfaceKind::x11Normal;
}

} // namespace

WidgetWindow::WidgetWindow(const DesktopWidget& widget, SurfaceKind kind, bool clickThrough,
                           PointerFrame dragFrame, Events events)
    : kind_(kind), clickThrough_(clickThrough), dragFrame_(dragFrame), size_(widget.size),
      events_(std::move(events)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, widget.title.c_str());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    const int width = static_cast<int>(std::lround(widget.size.width));
    const int height = static_cast<int>(std::lround(widget.size.height));
    gtk_window_set_default_size(window, width, height);
    gtk_widget_set_size_request(window_, width, height);
    gtk_widget_set_app_paintable(window_, TRUE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
        gtk_widget_set_visual(window_, visual);
    }
    // A screen reader hears the widget's name, then what it shows once it is drawn.
    describe(window_, ATK_ROLE_FRAME, widget.title, {});
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);

    if (kind_ == SurfaceKind::layerShell) {
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, "tirelo-widgets");
        // BOTTOM: above the wallpaper (which BACKGROUND would share), below normal windows.
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_BOTTOM);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
        gtk_layer_set_exclusive_zone(window, 0);
        // The keyboard when clicked (as the desktop takes it), so that its menu hears the keys.
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    } else if (kind_ == SurfaceKind::x11Desktop) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        stacking_ = X11DesktopStacking::of(screen, ruleForWindowManager(windowManagerName(screen)));
        stacking_->prepare(window_);
    } else if (kind_ == SurfaceKind::x11Normal) {
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
        gtk_window_set_keep_below(window, TRUE);
        gtk_window_stick(window);
        gtk_window_set_skip_taskbar_hint(window, TRUE);
        gtk_window_set_skip_pager_hint(window, TRUE);
    }
    place(position_);

    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(window_, "button-release-event", G_CALLBACK(onButtonRelease), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(onScaleChanged), this);
    g_signal_connect(gtk_widget_get_screen(window_), "composited-changed",
                     G_CALLBACK(onCompositedChanged), this);
    if (onX11(kind_)) {
        // The background under the window changes when it moves and when the desktop's does.
        g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
        backgroundWatch_ = std::make_unique<RootBackgroundWatch>(gtk_widget_get_screen(window_),
                                                                 [this] { reshape(); });
    }
    if (clickThrough_) {
        cairo_region_t* nothing = cairo_region_create();
        gtk_widget_input_shape_combine_region(window_, nothing);
        cairo_region_destroy(nothing);
    }
}

WidgetWindow::~WidgetWindow() {
    if (managerDragCheck_ != 0) {
        g_source_remove(managerDragCheck_);
    }
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
    if (stacking_ && shown_) {
        stacking_->forget(gtk_widget_get_window(window_));
    }
    backgroundWatch_.reset();
    gtk_widget_destroy(window_);
    if (picture_ != nullptr) {
        cairo_surface_destroy(picture_);
    }
}

bool WidgetWindow::managerPlaces() const {
    return stacking_ && stacking_->placesAtMappingOnly();
}

int WidgetWindow::scale() const {
    return gtk_widget_get_scale_factor(window_);
}

int WidgetWindow::pictureScale() const {
    if (picture_ == nullptr) {
        return 0;
    }
    double scale = 0;
    cairo_surface_get_device_scale(picture_, &scale, nullptr);
    return static_cast<int>(scale);
}

void WidgetWindow::show(const DrawnImage& image) {
    cairo_surface_t* picture = surfaceOf(image);
    if (picture == nullptr) {
        return;
    }
    if (onX11(kind_)) {
        // The X server keeps the picture, as X11 programs keep their images: the pixels the
        // drawing sent are let go.
        gtk_widget_realize(window_);
        if (cairo_surface_t* copy = serverCopyOf(picture, gtk_widget_get_window(window_))) {
            cairo_surface_destroy(picture);
            picture = copy;
        }
    }
    pictureWidth_ = image.pixels.width;
    pictureHeight_ = image.pixels.height;
    if (picture_ != nullptr) {
        cairo_surface_destroy(picture_);
    }
    picture_ = picture;
    pictureIsNew_ = true;
    atk_object_set_description(gtk_widget_get_accessible(window_), joinTexts(image.texts).c_str());
    reshape();
    gtk_widget_queue_draw(window_);
    if (!shown_) {
        map();
        shown_ = true;
    }
}

void WidgetWindow::map() {
    if (stacking_) {
        stacking_->show(window_, static_cast<int>(std::lround(position_.x)),
                        static_cast<int>(std::lround(position_.y)));
    } else {
        gtk_widget_show(window_);
    }
}

// A new X window, mapped at the window's place: the way to move it where the manager moves
// mapped windows only itself.
void WidgetWindow::mapAnew() {
    stacking_->forget(gtk_widget_get_window(window_));
    gtk_widget_hide(window_);
    gtk_widget_unrealize(window_);
    reshape();
    map();
}

void WidgetWindow::moveTo(Point position, GdkMonitor* monitor) {
    if (dragging_) {
        return;
    }
    if (kind_ == SurfaceKind::layerShell && monitor != monitor_) {
        // Bound to its monitor, whatever output has the focus.
        gtk_layer_set_monitor(GTK_WINDOW(window_), monitor);
    }
    monitor_ = monitor;
    if (position == position_) {
        return;
    }
    place(position);
    if (kind_ == SurfaceKind::layerShell && shown_) {
        // A layer surface that a monitor change left outside its output gets no frame callbacks,
        // so GTK would never commit the new margins: a new surface starts afresh.
        gtk_widget_hide(window_);
        gtk_widget_show(window_);
    }
}

Rect WidgetWindow::frame() const {
    return {position_.x, position_.y, size_.width, size_.height};
}

void WidgetWindow::place(Point position) {
    position_ = position;
    const int x = static_cast<int>(std::lround(position.x));
    const int y = static_cast<int>(std::lround(position.y));
    if (kind_ == SurfaceKind::layerShell) {
        gtk_layer_set_margin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_LEFT, x);
        gtk_layer_set_margin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_TOP, y);
    } else if (onX11(kind_)) {
        gtk_window_move(GTK_WINDOW(window_), x, y);
        if (shown_ && managerPlaces() && !managerDragging_) {
            mapAnew();
        }
    }
    // A normal Wayland window goes where the compositor puts it (or the shell extension).
}

// Without a compositor the transparent corners of an ARGB window show black: the window paints
// the desktop's background below the picture where the desktop publishes it, and is otherwise
// shaped to leave them out. With a compositor, the alpha channel does it and the shape is removed.
void WidgetWindow::reshape() {
    if (!onX11(kind_) || picture_ == nullptr) {
        return;
    }
    gtk_widget_realize(window_);
    GdkWindow* window = gtk_widget_get_window(window_);
    background_.reset();
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(window_));
    if (!composited) {
        cairo_surface_t* pixels = imageOf(picture_, pictureWidth_, pictureHeight_);
        if (pixels == nullptr) {
            return;
        }
        backgroundAt_ = rootOrigin(window);
        background_ = rootBackgroundUnder(window, backgroundAt_, pixels);
        if (!background_) {
            shapeToOpaquePixels(window, pixels);
            shaped_ = true;
        } else if (shaped_) {
            removeShape(window);
            shaped_ = false;
        }
        cairo_surface_destroy(pixels);
    } else if (shaped_) {
        removeShape(window);
        shaped_ = false;
    }
    gtk_widget_queue_draw(window_);
}

gboolean WidgetWindow::onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* window = static_cast<WidgetWindow*>(self);
    if (window->background_) {
        // The window manager may have moved the window's frame since, without a word.
        const GdkPoint origin = rootOrigin(gtk_widget_get_window(window->window_));
        if (origin.x != window->backgroundAt_.x || origin.y != window->backgroundAt_.y) {
            window->reshape();
        }
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (window->picture_ != nullptr) {
        cairo_set_source_surface(cr, window->picture_, 0, 0);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    // Where the picture is translucent, the desktop's background below it.
    if (window->background_ && window->picture_ != nullptr) {
        for (const BackgroundPiece& piece : *window->background_) {
            const cairo_rectangle_int_t& area = piece.area;
            double scale = 1; // the window's when the piece was taken
            cairo_surface_get_device_scale(piece.image.get(), &scale, nullptr);
            cairo_save(cr);
            cairo_rectangle(cr, area.x / scale, area.y / scale, area.width / scale,
                            area.height / scale);
            cairo_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, piece.image.get(), area.x / scale, area.y / scale);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_surface(cr, window->picture_, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
    if (window->pictureIsNew_) {
        window->pictureIsNew_ = false;
        double scale = 1;
        cairo_surface_get_device_scale(window->picture_, &scale, nullptr);
        if (window->events_.painted) {
            window->events_.painted(static_cast<int>(scale));
        }
    }
    return TRUE;
}

gboolean WidgetWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<WidgetWindow*>(self);
    if (event->button == GDK_BUTTON_SECONDARY && event->type == GDK_BUTTON_PRESS &&
        !window->clickThrough_ && !window->dragging_ && window->events_.menuRequested) {
        window->events_.menuRequested(reinterpret_cast<const GdkEvent*>(event));
        return TRUE;
    }
    if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS ||
        window->clickThrough_) {
        return FALSE;
    }
    const bool managerMoves = window->managerPlaces();
    if (window->kind_ == SurfaceKind::waylandNormal || window->kind_ == SurfaceKind::shellPlaced ||
        managerMoves) {
        // Only the compositor moves a plain Wayland window (the shell extension says where to),
        // and only the manager a window of an X11 manager that places windows itself.
        gtk_window_begin_move_drag(GTK_WINDOW(window->window_), static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
        if (managerMoves && window->managerDragCheck_ == 0) {
            window->managerDragging_ = true;
            window->managerDragCheck_ =
                g_timeout_add(managerDragCheckMs, onManagerDragCheck, window);
        }
        return TRUE;
    }
    window->dragging_ = true;
    if (onX11(window->kind_)) {
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(window->window_), &x, &y);
        window->position_ = {static_cast<double>(x), static_cast<double>(y)};
        window->dragPointer_ = {event->x_root, event->y_root};
    } else {
        // A layer surface has no global coordinates: the pointer is found from where the
        // surface was when the compositor sent the event.
        window->eventsOrigin_ = window->position_;
        window->dragPointer_ = {window->position_.x + event->x, window->position_.y + event->y};
    }
    window->dragStart_ = window->position_;
    return TRUE;
}

gboolean WidgetWindow::onMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* window = static_cast<WidgetWindow*>(self);
    if (!window->dragging_) {
        return FALSE;
    }
    if (onX11(window->kind_)) {
        window->place({window->dragStart_.x + event->x_root - window->dragPointer_.x,
                       window->dragStart_.y + event->y_root - window->dragPointer_.y});
    } else {
        const Point to{
            window->dragStart_.x + window->eventsOrigin_.x + event->x - window->dragPointer_.x,
            window->dragStart_.y + window->eventsOrigin_.y + event->y - window->dragPointer_.y};
        if (to != window->position_) {
            window->place(to);
            if (window->dragFrame_ == PointerFrame::followsSurface) {
                window->commitMove();
            }
        }
    }
    return TRUE;
}

// The new margins are committed at once, then a round trip through the compositor marks the
// point from which its events refer to the surface's new place: those queued before it still
// refer to the old one, and counting them against the new place would carry the widget further
// than the pointer went.
void WidgetWindow::commitMove() {
    GdkWindow* window = gtk_widget_get_window(window_);
    GdkDisplay* display = gdk_window_get_display(window);
    wl_surface_commit(gdk_wayland_window_get_wl_surface(window));
    auto moved = std::make_unique<PendingMove>();
    moved->window = this;
    moved->origin = position_;
    moved->callback = wl_display_sync(gdk_wayland_display_get_wl_display(display));
    static constexpr wl_callback_listener listener{[](void* data, wl_callback*, std::uint32_t) {
        auto* move = static_cast<PendingMove*>(data);
        WidgetWindow* self = move->window;
        self->eventsOrigin_ = move->origin;
        std::erase_if(self->pendingMoves_,
                      [move](const std::unique_ptr<PendingMove>& m) { return m.get() == move; });
    }};
    wl_callback_add_listener(moved->callback, &listener, moved.get());
    pendingMoves_.push_back(std::move(moved));
}

WidgetWindow::PendingMove::~PendingMove() {
    wl_callback_destroy(callback);
}

gboolean WidgetWindow::onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<WidgetWindow*>(self);
    if (!window->dragging_ || event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    window->dragging_ = false;
    if (window->position_ != window->dragStart_ && window->events_.dragEnded) {
        window->events_.dragEnded(window->position_);
    }
    return TRUE;
}

void WidgetWindow::onScaleChanged(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<WidgetWindow*>(self);
    if (window->events_.scaleChanged) {
        window->events_.scaleChanged();
    }
}

void WidgetWindow::onCompositedChanged(GdkScreen*, gpointer self) {
    static_cast<WidgetWindow*>(self)->reshape();
}

gboolean WidgetWindow::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    static_cast<WidgetWindow*>(self)->reshape();
    return FALSE;
}

// The manager moves the window while the button is held and tells nothing, not even where the
// window went: once the button is up, the window's place is the drop.
gboolean WidgetWindow::onManagerDragCheck(gpointer self) {
    auto* window = static_cast<WidgetWindow*>(self);
    GdkWindow* gdkWindow = gtk_widget_get_window(window->window_);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdkWindow));
    GdkModifierType buttons{};
    gdk_window_get_device_position(gdkWindow, gdk_seat_get_pointer(seat), nullptr, nullptr,
                                   &buttons);
    if ((buttons & GDK_BUTTON1_MASK) != 0) {
        return G_SOURCE_CONTINUE;
    }
    window->managerDragCheck_ = 0;
    window->managerDragging_ = false;
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdkWindow, &x, &y);
    const Point dropped{static_cast<double>(x), static_cast<double>(y)};
    if (dropped != window->position_) {
        window->position_ = dropped;
        if (window->events_.dragEnded) {
            window->events_.dragEnded(dropped);
        }
    }
    return G_SOURCE_REMOVE;
}

} // namespace tirelo::desktop
