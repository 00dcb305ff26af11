/*
 * Builds the gallery's page as one string: a fixed head with inline styles, a section for each row
 * and a figure for each picture in it. Titles, captions and file names pass through
 * markupEscaped() on their way in, sizes through number(). Writing the page to disk is left to the
 * caller.
 */
#include "app/gallery/gallery_page.h"

#include "toolkit/markup.h"

namespace tirelo {
namespace {

std::string number(double value) {
    // The cast drops the fraction, so 169.9 gives "169". Without it std::to_string would write the
    // double with six decimals, "169.900000".
    return std::to_string(static_cast<long long>(value));
}

} // namespace

std::string galleryPage(std::string_view title, std::string_view note,
                        const std::vector<GalleryRow>& rows) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>" +
                       markupEscaped(title) +
                       "</title>\n<style>\n"
                       "body { font-family: sans-serif; background: #ECECF1; color: #1C1C28; "
                       "margin: 24px; }\n"
                       "section { margin-bottom: 28px; }\n"
                       "h2 { font-size: 16px; margin: 0 0 8px; }\n"
                       ".row { display: flex; gap: 20px; align-items: flex-start; "
                       "flex-wrap: wrap; }\n"
                       "figure { margin: 0; }\n"
                       "figcaption { font-size: 12px; color: #55556A; margin-top: 4px; }\n"
                       "</style>\n</head>\n<body>\n<h1>" +
                       markupEscaped(title) + "</h1>\n<p>" + markupEscaped(note) + "</p>\n";
    for (const GalleryRow& row : rows) {
        page += "<section>\n<h2>" + markupEscaped(row.caption) + "</h2>\n<div class=\"row\">\n";
        for (const GalleryPicture& picture : row.pictures) {
            // The alternative text names both the widget and the state, since the visible caption
            // below the picture gives the widget alone.
            page += "<figure><img src=\"" + markupEscaped(picture.file) + "\" width=\"" +
                    number(picture.width) + "\" height=\"" + number(picture.height) + "\" alt=\"" +
                    markupEscaped(picture.caption + ": " + row.caption) + "\"><figcaption>" +
                    markupEscaped(picture.caption) + "</figcaption></figure>\n";
        }
        page += "</div>\n</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

} // namespace tirelo
