#pragma once

// The menu a secondary click opens on a widget: its name as a title, "Remove this widget",
// "Add a widget" (the widgets not shown, each with its description as a tooltip), "Edit
// widgets…", "Put the widgets back in their places" and "Quit".

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "desktop/desktop_widgets.h"
#include "desktop/menu_texts.h"

namespace tirelo::desktop {

struct MenuActions {
    std::function<void()> remove;
    std::function<void(std::size_t)> add; // the catalogue index of the widget to add
    std::function<void()> edit;
    std::function<void()> putBack;
    std::function<void()> quit;
};

class WidgetMenu {
  public:
    WidgetMenu() = default;
    ~WidgetMenu();
    WidgetMenu(const WidgetMenu&) = delete;
    WidgetMenu& operator=(const WidgetMenu&) = delete;

    // Opens the menu of `widget` at the pointer of `trigger`; `catalogue[i]` may be added when
    // `addable[i]` holds. Replaces a menu opened before.
    void open(const GdkEvent* trigger, const DesktopWidget& widget,
              const std::vector<DesktopWidget>& catalogue, const std::vector<bool>& addable,
              const MenuTexts& texts, MenuActions actions);

  private:
    GtkWidget* menu_ = nullptr;
    MenuActions actions_;
};

} // namespace tirelo::desktop
