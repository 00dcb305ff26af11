/*
 * Keeps the list of shown widgets as one ';'-separated value in a settings file. No value means no
 * choice was made, while an empty value is a choice of none, and reading keeps the two apart.
 */
#include "desktop/shown_widgets.h"

#include "desktop/settings_file.h"

namespace tirelo::desktop {
namespace {

constexpr const char* group = "widgets";
constexpr const char* key = "shown";
constexpr const char* fileComment =
    " Which widgets tirelo-widgets shows on the desktop, by kind suffix, separated by ';'\n"
    " (reste-a-vivre, budget, a-venir). Written when a widget is added or removed from its menu\n"
    " or from \"Edit widgets\"; without this file all three are shown.";

} // namespace

Result<ShownIds> readShownWidgets(const std::filesystem::path& file) {
    Result<SettingsFile> settings = SettingsFile::read(file);
    if (!settings) {
        return settings.error();
    }
    const std::optional<std::string> list = settings->value(group, key);
    if (!list) {
        return ShownIds{}; // a missing file or key says nothing: all are shown
    }
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start < list->size()) {
        std::size_t end = list->find(';', start);
        if (end == std::string::npos) {
            end = list->size();
        }
        // Skips empty pieces: "budget;;a-venir;" gives budget and a-venir, and the final ';' adds
        // nothing.
        if (end > start) {
            ids.push_back(list->substr(start, end - start));
        }
        start = end + 1;
    }
    return ShownIds{std::move(ids)};
}

Status writeShownWidgets(const std::filesystem::path& file, const std::vector<std::string>& ids) {
    std::string list;
    for (const std::string& id : ids) {
        list += id + ';';
    }
    // The edit runs on the file as just read by updateSettingsFile(), so other groups and keys in
    // it are kept.
    return updateSettingsFile(file, [&](SettingsFile& settings) {
        settings.set(group, key, list);
        settings.setDefaultComment(fileComment);
    });
}

} // namespace tirelo::desktop
