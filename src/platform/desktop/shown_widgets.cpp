#include "desktop/shown_widgets.h"

#include <glib.h>

#include <memory>

namespace tirelo::desktop {
namespace {

constexpr const char* group = "widgets";
constexpr const char* key = "shown";
constexpr const char* fileComment =
    " Which widgets tirelo-widgets shows on the desktop, by kind suffix, separated by ';'\n"
    " (reste-a-vivre, budget, a-venir). Written when a widget is added or removed from its menu\n"
    " or from \"Edit widgets\"; without this file all three are shown.";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

} // namespace

ShownRead readShownWidgets(const std::filesystem::path& file) {
    ShownRead read;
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
    gchar** list = g_key_file_get_string_list(keys.get(), group, key, &count, &raw);
    if (list == nullptr) {
        Error error(raw);
        read.problem =
            std::string("[") + group + "] " + key + ": " + (error ? error->message : "missing");
        return read;
    }
    std::unique_ptr<gchar*, decltype(&g_strfreev)> owned(list, &g_strfreev);
    read.ids.emplace();
    for (gsize i = 0; i < count; ++i) {
        read.ids->emplace_back(list[i]);
    }
    return read;
}

std::optional<std::string> writeShownWidgets(const std::filesystem::path& file,
                                             const std::vector<std::string>& ids) {
    std::error_code made;
    std::filesystem::create_directories(file.parent_path(), made);
    KeyFile keys(g_key_file_new());
    std::vector<const gchar*> list;
    for (const std::string& id : ids) {
        list.push_back(id.c_str());
    }
    g_key_file_set_string_list(keys.get(), group, key, list.data(), list.size());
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

} // namespace tirelo::desktop
