#include "widget_menu.h"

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
    gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
}

} // namespace tirelo::desktop
