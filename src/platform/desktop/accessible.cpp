/*
 * Sets a widget's role, name and description on its ATK object, and joins several texts into one
 * such description.
 */
#include "accessible.h"

namespace tirelo::desktop {

void describe(GtkWidget* widget, AtkRole role, const std::string& name,
              const std::string& description) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_role(accessible, role);
    atk_object_set_name(accessible, name.c_str());
    atk_object_set_description(accessible, description.c_str());
}

std::string joinTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (text.empty()) {
            continue;
        }
        // Tests the result rather than the position, so a skipped first text leaves no leading
        // separator: "", "A", "B" gives "A, B".
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += text;
    }
    return joined;
}

} // namespace tirelo::desktop
