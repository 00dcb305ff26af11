#pragma once

// "Edit widgets": the widget gallery of the desktop. One card per widget of the catalogue with
// its name, description, size and a preview (the placeholder until the snapshot's picture
// comes), and a button that adds or removes it. Escape closes it.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

#include "desktop/desktop_widgets.h"
#include "desktop/menu_texts.h"

namespace tirelo::desktop {

class GalleryWindow {
  public:
    struct Events {
        std::function<void(std::size_t, bool)> setShown; // catalogue index, shown or not
        std::function<void()> closed;                    // the window is gone
        std::function<void()> scaleChanged;
    };

    GalleryWindow(const std::vector<DesktopWidget>& catalogue, const std::vector<bool>& shown,
                  const MenuTexts& texts, bool verbose, std::ostream& err, Events events);
    ~GalleryWindow();
    GalleryWindow(const GalleryWindow&) = delete;
    GalleryWindow& operator=(const GalleryWindow&) = delete;

    // False once its window is gone (closed with Escape or by the window manager).
    bool open() const { return window_ != nullptr; }
    int scale() const;
    // Shows the previews drawn in `drawn` (matched to the cards by id); a placeholder never
    // replaces a snapshot's picture.
    void showPreviews(const DrawnSet& drawn, WidgetRequest kind);
    // Follows the shown set (the buttons) and the language.
    void update(const std::vector<bool>& shown, const MenuTexts& texts);
    void present();

  private:
    struct Card {
        GalleryWindow* owner = nullptr;
        std::size_t index = 0;
        GtkWidget* box = nullptr;
        GtkWidget* name = nullptr;
        GtkWidget* preview = nullptr;
        GtkWidget* family = nullptr;
        GtkWidget* button = nullptr;
        cairo_surface_t* picture = nullptr;
        bool shown = false;
        bool fromSnapshot = false;
        bool pictureIsNew = false;
    };

    static gboolean onDraw(GtkWidget* area, cairo_t* cr, gpointer card);
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static void onClicked(GtkButton*, gpointer card);
    static void onDestroy(GtkWidget*, gpointer self);
    static void onScaleChanged(GObject*, gpointer property, gpointer self);
    void previewPainted(const Card& card);
    void label(Card& card);

    const std::vector<DesktopWidget>& catalogue_;
    const MenuTexts* texts_;
    bool verbose_;
    std::ostream& err_;
    Events events_;
    GtkWidget* window_ = nullptr;
    GtkWidget* title_ = nullptr;
    std::vector<Card> cards_; // never grows after construction: the handlers hold its elements
};

} // namespace tirelo::desktop
