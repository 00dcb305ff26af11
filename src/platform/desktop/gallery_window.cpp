/*
 * Builds the gallery window from the catalogue, one card per widget, and keeps its buttons, texts
 * and previews up to date. GTK's handlers get either the window object or a pointer to one `Card`,
 * which leads back to its owner. A click only reports the wish through `events_`; the button
 * changes when `update` is called with the new shown set. Previews come through `showPreviews`,
 * which stores a surface in the card for `onDraw` to paint. The methods that touch widgets need
 * the window to be still open.
 */
#include "gallery_window.h"

#include <cmath>
#include <string>

#include "accessible.h"
#include "drawn_surface.h"

namespace tirelo::desktop {
namespace {

// Used between the cards and as the window's border; half of it, 12, separates the title from the
// row.
constexpr int cardSpacing = 24;

} // namespace

// The catalogue and the texts are kept by reference and pointer, so both must outlive the window
// or, for the texts, last until the next `update`. `cards_` gets its full size here because the
// handlers connected below keep the addresses of its elements.
GalleryWindow::GalleryWindow(const std::vector<DesktopWidget>& catalogue,
                             const std::vector<bool>& shown, const MenuTexts& texts, bool verbose,
                             std::ostream& err, Events events)
    : catalogue_(catalogue), texts_(&texts), verbose_(verbose), err_(err),
      events_(std::move(events)), cards_(catalogue.size()) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(onScaleChanged), this);

    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, cardSpacing / 2);
    gtk_container_set_border_width(GTK_CONTAINER(page), cardSpacing);
    gtk_container_add(GTK_CONTAINER(window_), page);
    title_ = gtk_label_new(nullptr);
    gtk_widget_set_halign(title_, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(page), title_, FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, cardSpacing);
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 0);

    for (std::size_t i = 0; i < catalogue_.size(); ++i) {
        const DesktopWidget& widget = catalogue_[i];
        Card& card = cards_[i];
        card.owner = this;
        card.index = i;
        card.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_widget_set_valign(card.box, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), card.box, FALSE, FALSE, 0);

        card.preview = gtk_drawing_area_new();
        gtk_widget_set_size_request(card.preview, static_cast<int>(widget.size.width),
                                    static_cast<int>(widget.size.height));
        gtk_widget_set_halign(card.preview, GTK_ALIGN_START);
        g_signal_connect(card.preview, "draw", G_CALLBACK(onDraw), &card);
        gtk_box_pack_start(GTK_BOX(card.box), card.preview, FALSE, FALSE, 0);

        card.name = gtk_label_new(nullptr);
        // Escaped, so that a title with "&" or "<" shows as text and does not break the markup.
        gchar* markup = g_markup_printf_escaped("<b>%s</b>", widget.title.c_str());
        gtk_label_set_markup(GTK_LABEL(card.name), markup);
        g_free(markup);
        gtk_widget_set_halign(card.name, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(card.box), card.name, FALSE, FALSE, 0);

        GtkWidget* description = gtk_label_new(widget.description.c_str());
        gtk_label_set_line_wrap(GTK_LABEL(description), TRUE);
        gtk_label_set_xalign(GTK_LABEL(description), 0);
        // Keeps a long description from asking for a wide line: the width comes from the size
        // request below, the widget's own, and the text wraps within it.
        gtk_label_set_max_width_chars(GTK_LABEL(description), 1);
        gtk_widget_set_size_request(description, static_cast<int>(widget.size.width), -1);
        gtk_box_pack_start(GTK_BOX(card.box), description, FALSE, FALSE, 0);

        card.family = gtk_label_new(nullptr);
        gtk_widget_set_halign(card.family, GTK_ALIGN_START);
        gtk_style_context_add_class(gtk_widget_get_style_context(card.family), "dim-label");
        gtk_box_pack_start(GTK_BOX(card.box), card.family, FALSE, FALSE, 0);

        card.button = gtk_button_new();
        gtk_widget_set_halign(card.button, GTK_ALIGN_START);
        g_signal_connect(card.button, "clicked", G_CALLBACK(onClicked), &card);
        gtk_box_pack_start(GTK_BOX(card.box), card.button, FALSE, FALSE, 0);

        describe(card.box, ATK_ROLE_PANEL, widget.title, widget.description);
        describe(card.preview, ATK_ROLE_IMAGE, widget.title, {});
    }
    // Fills in the window title, the heading, the size names and the buttons, which were created
    // empty, before anything is shown.
    update(shown, texts);
    gtk_widget_show_all(window_);
}

// The handlers on the window go first, so destroying it here does not run `onDestroy` and `closed`
// is not reported. When the user has closed the window already, `window_` is null and only the
// pictures are left to release.
GalleryWindow::~GalleryWindow() {
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
    for (Card& card : cards_) {
        if (card.picture != nullptr) {
            cairo_surface_destroy(card.picture);
        }
    }
}

int GalleryWindow::scale() const {
    return gtk_widget_get_scale_factor(window_);
}

void GalleryWindow::present() {
    gtk_window_present(GTK_WINDOW(window_));
}

// `shown` is read by catalogue index and needs an entry for each card. The heading and all labels
// are set again, since the language may have changed along with the shown set.
void GalleryWindow::update(const std::vector<bool>& shown, const MenuTexts& texts) {
    texts_ = &texts;
    gtk_window_set_title(GTK_WINDOW(window_), std::string(texts.galleryTitle).c_str());
    gchar* markup =
        g_markup_printf_escaped("<big><b>%s</b></big>", std::string(texts.galleryTitle).c_str());
    gtk_label_set_markup(GTK_LABEL(title_), markup);
    g_free(markup);
    for (Card& card : cards_) {
        card.shown = shown[card.index];
        label(card);
    }
}

// Reads `card.shown` and `texts_`, so `update` sets both before calling it.
void GalleryWindow::label(Card& card) {
    const DesktopWidget& widget = catalogue_[card.index];
    const std::string_view action = card.shown ? texts_->removeButton : texts_->addButton;
    gtk_button_set_label(GTK_BUTTON(card.button), std::string(action).c_str());
    gtk_label_set_text(GTK_LABEL(card.family),
                       std::string(widget.medium ? texts_->medium : texts_->small).c_str());
    // "Ajouter" alone would not say what it adds.
    describe(card.button, ATK_ROLE_PUSH_BUTTON, std::string(action) + " " + widget.title, {});
}

// An image goes to the card with its id, if it fits that widget. A snapshot replaces what is
// there, while a placeholder replaces only another placeholder or nothing: after a scale change, a
// card with a snapshot keeps it until the new snapshot comes.
void GalleryWindow::showPreviews(const DrawnSet& drawn, WidgetRequest kind) {
    for (const DrawnImage& image : drawn.images) {
        for (Card& card : cards_) {
            const DesktopWidget& widget = catalogue_[card.index];
            if (widget.id != image.id || !fits(image, widget) ||
                (kind == WidgetRequest::placeholder && card.fromSnapshot)) {
                continue;
            }
            // Made before the old picture is released, so a failure leaves the card with what it
            // had.
            cairo_surface_t* picture = surfaceOf(image);
            if (picture == nullptr) {
                continue;
            }
            if (card.picture != nullptr) {
                cairo_surface_destroy(card.picture);
            }
            card.picture = picture;
            card.fromSnapshot = kind == WidgetRequest::snapshot;
            // Makes the next paint report this picture once; later repaints of the same one say
            // nothing.
            card.pictureIsNew = true;
            describe(card.preview, ATK_ROLE_IMAGE, widget.title, joinTexts(image.texts));
            gtk_widget_queue_draw(card.preview);
        }
    }
}

// Before the first picture comes, nothing is painted and the area stays blank at its requested
// size. The surface carries its device scale, so it is painted at the origin without scaling here.
gboolean GalleryWindow::onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* card = static_cast<Card*>(data);
    if (card->picture == nullptr) {
        return FALSE;
    }
    cairo_set_source_surface(cr, card->picture, 0, 0);
    cairo_paint(cr);
    if (card->pictureIsNew) {
        card->pictureIsNew = false;
        card->owner->previewPainted(*card);
    }
    return TRUE;
}

void GalleryWindow::previewPainted(const Card& card) {
    if (!verbose_) {
        return;
    }
    int x = 0;
    int y = 0;
    // The preview's top-left corner relative to the gallery window, not to the screen.
    gtk_widget_translate_coordinates(card.preview, window_, 0, 0, &x, &y);
    double scale = 1;
    cairo_surface_get_device_scale(card.picture, &scale, nullptr);
    err_ << "gallery: " << catalogue_[card.index].id << ' '
         << (card.fromSnapshot ? "snapshot" : "placeholder") << " on screen at "
         << static_cast<int>(scale) << "x, at " << x << ", " << y << '\n'
         << std::flush;
}

gboolean GalleryWindow::onKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (event->keyval != GDK_KEY_Escape) {
        return FALSE;
    }
    auto* gallery = static_cast<GalleryWindow*>(self);
    // Runs `onDestroy`, and with it the `closed` event, before returning; `gallery` is not used
    // after this.
    gtk_widget_destroy(gallery->window_);
    return TRUE;
}

void GalleryWindow::onClicked(GtkButton*, gpointer data) {
    auto* card = static_cast<Card*>(data);
    // Asks for the opposite of the present state and leaves `card->shown` alone: a shown widget
    // sends false, a hidden one true.
    card->owner->events_.setShown(card->index, !card->shown);
}

void GalleryWindow::onDestroy(GtkWidget*, gpointer self) {
    auto* gallery = static_cast<GalleryWindow*>(self);
    // Cleared before the event, so `open()` is already false inside `closed` and the destructor
    // does not destroy the window a second time.
    gallery->window_ = nullptr;
    gallery->events_.closed();
}

// GTK sends this when the window's scale factor changes, as on a move to a monitor with another
// one. The handler is optional, and the old pictures stay until new ones are given.
void GalleryWindow::onScaleChanged(GObject*, gpointer /*property*/, gpointer self) {
    auto* gallery = static_cast<GalleryWindow*>(self);
    if (gallery->events_.scaleChanged) {
        gallery->events_.scaleChanged();
    }
}

} // namespace tirelo::desktop
