#pragma once

// The gallery's index.html: one row per state, the widgets side by side with their captions.

#include <string>
#include <string_view>
#include <vector>

namespace tirelo {

struct GalleryPicture {
    std::string file;    // relative to the page
    std::string caption; // the widget's display name
    double width = 0;    // shown size in CSS pixels (the widget's size in points)
    double height = 0;
};

struct GalleryRow {
    std::string caption;
    std::vector<GalleryPicture> pictures;
};

// A complete UTF-8 HTML page. `note` is a line shown under the title (about the mascot).
std::string galleryPage(std::string_view title, std::string_view note,
                        const std::vector<GalleryRow>& rows);

} // namespace tirelo
