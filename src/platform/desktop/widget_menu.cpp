#include "widget_menu.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

#include <string>

namespace tirelo::desktop {
namespace {

// Runs `action` when `item` is activated; the action lives as long as the item.
void onActivate(GtkWidget* item, std::function<void()> action) {
    auto* owned = new std::function<void()>(std::move(action));
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            // Deferred to the main loop: the action may destroy the window the menu came from.
            auto* copy = new std::function<void()>(*static_cast<std::function<void()>*>(data));
            g_idle_add(
                [](gpointer pending) {
                    auto* run = static_cast<std::function<void()>*>(pending);
                    (*run)();
                    delete run;
                    return G_SOURCE_REMOVE;
                },
                copy);
        }),
        owned, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        static_cast<GConnectFlags>(0));
}

GtkWidget* item(GtkWidget* menu, std::string_view label) {
    GtkWidget* entry = gtk_menu_item_new_with_label(std::string(label).c_str());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    return entry;
}

void separator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

// The menu's keys reach it through its widget's window, which takes no keyboard focus of its
// own on most X11 desktops: where the display server gives a menu no keyboard grab (an Xwayland
// client under GNOME Shell), the window takes the focus while the menu is open, and stops taking
// it after. A window that takes the focus anyway (KWin's) keeps it.
// (A layer surface takes the keyboard when clicked, which is the click that opens the menu.)
constexpr const char* lentKey = "tirelo-keyboard-lent";

void lendKeyboard(GtkWindow* owner, guint32 time) {
    if (gtk_layer_is_layer_window(owner)) {
        return;
    }
    if (!gtk_window_get_accept_focus(owner)) {
        gtk_window_set_accept_focus(owner, TRUE);
        g_object_set_data(G_OBJECT(owner), lentKey, GINT_TO_POINTER(1));
    }
    gtk_window_present_with_time(owner, time);
}

void takeKeyboardBack(GtkWindow* owner) {
    if (g_object_get_data(G_OBJECT(owner), lentKey) != nullptr) {
        g_object_set_data(G_OBJECT(owner), lentKey, nullptr);
        gtk_window_set_accept_focus(owner, FALSE);
    }
}

// The widget window a click on it came from; null for a synthetic trigger.
GtkWindow* windowOf(const GdkEvent* trigger) {
    GtkWidget* source =
        trigger != nullptr ? gtk_get_event_widget(const_cast<GdkEvent*>(trigger)) : nullptr;
    GtkWidget* toplevel = source != nullptr ? gtk_widget_get_toplevel(source) : nullptr;
    return toplevel != nullptr && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

} // namespace

WidgetMenu::~WidgetMenu() {
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
    }
}

void WidgetMenu::open(const GdkEvent* trigger, const DesktopWidget& widget,
                      const std::vector<DesktopWidget>& catalogue, const std::vector<bool>& addable,
                      const MenuTexts& texts, MenuActions actions) {
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
    }
    actions_ = std::move(actions);
    menu_ = gtk_menu_new();
    gtk_menu_set_reserve_toggle_size(GTK_MENU(menu_), FALSE);

    GtkWidget* title = item(menu_, widget.title);
    gtk_widget_set_sensitive(title, FALSE);
    separator(menu_);
    onActivate(item(menu_, texts.remove), actions_.remove);

    GtkWidget* add = item(menu_, texts.add);
    GtkWidget* choices = gtk_menu_new();
    gtk_menu_set_reserve_toggle_size(GTK_MENU(choices), FALSE);
    bool any = false;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (!addable[i]) {
            continue;
        }
        GtkWidget* choice = item(choices, catalogue[i].title);
        gtk_widget_set_tooltip_text(choice, catalogue[i].description.c_str());
        onActivate(choice, [add = actions_.add, i] { add(i); });
        any = true;
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(add), choices);
    gtk_widget_set_sensitive(add, any);

    if (actions_.edit) {
        onActivate(item(menu_, texts.edit), actions_.edit);
    }
    onActivate(item(menu_, texts.putBack), actions_.putBack);
    separator(menu_);
    onActivate(item(menu_, texts.quit), actions_.quit);

    gtk_widget_show_all(menu_);
    if (GtkWindow* owner = windowOf(trigger)) {
        lendKeyboard(owner, gdk_event_get_time(trigger));
        // The window may go while the menu is open ("Remove this widget"): held weakly.
        auto** held = new GtkWindow*(owner);
        g_object_add_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(held));
        g_signal_connect_data(
            menu_, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                auto** window = static_cast<GtkWindow**>(data);
                if (*window != nullptr) {
                    takeKeyboardBack(*window);
                }
            }),
            held,
            [](gpointer data, GClosure*) {
                auto** window = static_cast<GtkWindow**>(data);
                if (*window != nullptr) {
                    g_object_remove_weak_pointer(G_OBJECT(*window),
                                                 reinterpret_cast<gpointer*>(window));
                }
                delete window;
            },
            static_cast<GConnectFlags>(0));
    }
    gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
}

} // namespace tirelo::desktop
