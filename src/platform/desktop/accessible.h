#pragma once

// What a screen reader hears of a window or a control: its role, name and description, through
// ATK (which GTK's bridge publishes on AT-SPI).

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace tirelo::desktop {

void describe(GtkWidget* widget, AtkRole role, const std::string& name,
              const std::string& description);

// The texts a widget shows, in reading order, as one description: "Reste à vivre, 1 240 €".
std::string joinTexts(const std::vector<std::string>& texts);

} // namespace tirelo::desktop
