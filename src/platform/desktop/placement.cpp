#include "desktop/placement.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tirelo::desktop {
namespace {

constexpr const char* fileComment =
    " Where tirelo-widgets shows each widget: the top-left corner, in points from the top-left\n"
    " corner of the screen (on Wayland, of the monitor). Written when a widget is dragged; a\n"
    " widget without a group here goes to its default place.";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

} // namespace

std::vector<Point> defaultPlaces(const std::vector<Size>& sizes, const Rect& workArea) {
    double rowWidth = 0;
    for (const Size& size : sizes) {
        rowWidth = std::max(rowWidth, size.width);
    }
    const double left = workArea.x + workArea.width - widgetSpacing - rowWidth;
    std::vector<Point> places;
    Point cursor{left, workArea.y + widgetSpacing};
    double rowHeight = 0;
    for (const Size& size : sizes) {
        if (cursor.x > left && cursor.x + size.width > left + rowWidth) {
            cursor = {left, cursor.y + rowHeight + widgetSpacing};
            rowHeight = 0;
        }
        places.push_back(cursor);
        cursor.x += size.width + widgetSpacing;
        rowHeight = std::max(rowHeight, size.height);
    }
    return places;
}

PositionsRead readPositions(const std::filesystem::path& file) {
    PositionsRead read;
    KeyFile keys(g_key_file_new());
    GError* raw = nullptr;
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, &raw)) {
        Error error(raw);
        if (!g_error_matches(raw, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            read.problem = error->message;
        }
        return read;
    }
    gsize count = 0;
    std::unique_ptr<gchar*, decltype(&g_strfreev)> groups(g_key_file_get_groups(keys.get(), &count),
                                                          &g_strfreev);
    for (gsize i = 0; i < count; ++i) {
        const char* group = groups.get()[i];
        Point place;
        for (auto [key, value] : {std::pair{"x", &place.x}, std::pair{"y", &place.y}}) {
            GError* keyRaw = nullptr;
            *value = g_key_file_get_double(keys.get(), group, key, &keyRaw);
            if (keyRaw != nullptr) {
                Error error(keyRaw);
                read.positions.clear();
                read.problem = std::string("[") + group + "] " + key + ": " + error->message;
                return read;
            }
            if (!std::isfinite(*value) || std::abs(*value) > 1e6) {
                read.positions.clear();
                read.problem = std::string("[") + group + "] " + key + ": out of range";
                return read;
            }
        }
        read.positions[group] = place;
    }
    return read;
}

std::optional<std::string> writePositions(const std::filesystem::path& file,
                                          const Positions& positions) {
    std::error_code made;
    std::filesystem::create_directories(file.parent_path(), made);
    KeyFile keys(g_key_file_new());
    for (const auto& [id, place] : positions) {
        g_key_file_set_integer(keys.get(), id.c_str(), "x", static_cast<int>(std::lround(place.x)));
        g_key_file_set_integer(keys.get(), id.c_str(), "y", static_cast<int>(std::lround(place.y)));
    }
    g_key_file_set_comment(keys.get(), nullptr, nullptr, fileComment, nullptr);
    gsize length = 0;
    std::unique_ptr<gchar, decltype(&g_free)> text(g_key_file_to_data(keys.get(), &length, nullptr),
                                                   &g_free);
    GError* raw = nullptr;
    if (!g_file_set_contents(file.c_str(), text.get(), static_cast<gssize>(length), &raw)) {
        Error error(raw);
        return std::string(error->message);
    }
    return std::nullopt;
}

bool placeIsVisible(Point place, Size size, const std::vector<Rect>& monitors) {
    for (const Rect& monitor : monitors) {
        const double width = std::min(place.x + size.width, monitor.x + monitor.width) -
                             std::max(place.x, monitor.x);
        const double height = std::min(place.y + size.height, monitor.y + monitor.height) -
                              std::max(place.y, monitor.y);
        if (width > 0 && height > 0 && width * height >= size.width * size.height / 4) {
            return true;
        }
    }
    return false;
}

} // namespace tirelo::desktop
