#pragma once

// The fixed texts of the widgets' menu and of "Edit widgets", in the snapshot's language as
// the widgets show it: English for "en", French otherwise.

#include <string_view>

namespace tirelo::desktop {

struct MenuTexts {
    std::string_view remove;
    std::string_view add;
    std::string_view edit;
    std::string_view putBack;
    std::string_view quit;
    std::string_view galleryTitle;
    std::string_view addButton;
    std::string_view removeButton;
    std::string_view small;  // the size of a small widget
    std::string_view medium; // the size of a medium widget
};

const MenuTexts& menuTexts(std::string_view language);

} // namespace tirelo::desktop
