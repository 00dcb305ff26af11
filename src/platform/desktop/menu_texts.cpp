/*
 * Holds the French and English texts as two constant tables and returns a reference to one of
 * them.
 */
#include "desktop/menu_texts.h"

namespace tirelo::desktop {

const MenuTexts& menuTexts(std::string_view language) {
    // Filled by position: a field added or moved in MenuTexts must change both tables alike.
    static constexpr MenuTexts french{
        "Retirer ce widget",
        "Ajouter un widget",
        "Modifier les widgets…",
        "Remettre les widgets à leur place",
        "Quitter",
        "Modifier les widgets",
        "Ajouter",
        "Retirer",
        "Petit",
        "Moyen",
    };
    static constexpr MenuTexts english{
        "Remove this widget",
        "Add a widget",
        "Edit widgets…",
        "Put the widgets back in their places",
        "Quit",
        "Edit widgets",
        "Add",
        "Remove",
        "Small",
        "Medium",
    };
    // Exactly "en" matches; "en_US" or "EN" gives French.
    return language == "en" ? english : french;
}

} // namespace tirelo::desktop
