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

ShownRead readShownWidgets(const std::filesystem::path& file) {
    ShownRead read;
    Result<SettingsFile> settings = SettingsFile::read(file);
    if (!settings) {
        read.problem = settings.reason();
        return read;
    }
    const std::optional<std::string> list = settings->value(group, key);
    if (!list) {
        return read; // a missing file or key says nothing: all are shown
    }
    read.ids.emplace();
    std::size_t start = 0;
    while (start < list->size()) {
        std::size_t end = list->find(';', start);
        if (end == std::string::npos) {
            end = list->size();
        }
        if (end > start) {
            read.ids->push_back(list->substr(start, end - start));
        }
        start = end + 1;
    }
    return read;
}

std::optional<std::string> writeShownWidgets(const std::filesystem::path& file,
                                             const std::vector<std::string>& ids) {
    std::string list;
    for (const std::string& id : ids) {
        list += id + ';';
    }
    const Status written = updateSettingsFile(file, [&](SettingsFile& settings) {
        settings.set(group, key, list);
        settings.setDefaultComment(fileComment);
    });
    if (!written) {
        return written.reason();
    }
    return std::nullopt;
}

} // namespace tirelo::desktop
