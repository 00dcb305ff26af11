#include "platform/toolkit/font_config.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/toolkit/font_folders.h"
#include "platform/toolkit/pango_text.h"

namespace tirelo {

namespace {

constexpr std::array interFiles = {
    "Inter-Regular.otf",        "Inter-Medium.otf",        "Inter-SemiBold.otf",
    "Inter-Bold.otf",           "InterDisplay-Regular.otf", "InterDisplay-Medium.otf",
    "InterDisplay-SemiBold.otf", "InterDisplay-Bold.otf",
};

constexpr const char* missingMessage = "Inter fonts not found: install the Debian package fonts-inter";

std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using OwnedConfig = std::unique_ptr<FcConfig, ConfigDeleter>;

int applicationFontCount(FcConfig* config) {
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
    return fonts == nullptr ? 0 : fonts->nfont;
}

// Fast road: the folder's fontconfig cache (written when the font package was installed) holds
// every face's description, coverage included; reading it costs well under a millisecond,
// while describing the eight files afresh opens and walks each (several milliseconds). A
// filter keeps only our eight faces. Gives nullptr when the cache is missing or stale.
OwnedConfig configFromCache(const std::filesystem::path& folder) {
    OwnedConfig config(FcConfigCreate());
    if (!config) {
        return nullptr;
    }
    std::string xml = "<fontconfig><cachedir>/var/cache/fontconfig</cachedir><selectfont><acceptfont>";
    for (const char* file : interFiles) {
        xml += "<glob>" + xmlEscaped((folder / file).string()) + "</glob>";
    }
    xml += "</acceptfont><rejectfont><glob>*</glob></rejectfont></selectfont></fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse)) {
        return nullptr;
    }
    const auto* folderName = reinterpret_cast<const FcChar8*>(folder.c_str());
    // The loaded cache stays mapped for the process's life: the configuration below uses the
    // same mapping for as long as it lives, which is until exit.
    if (FcDirCacheLoad(folderName, config.get(), nullptr) == nullptr) {
        return nullptr;
    }
    if (!FcConfigAppFontAddDir(config.get(), folderName) ||
        applicationFontCount(config.get()) != static_cast<int>(interFiles.size())) {
        return nullptr;
    }
    return config;
}

// Slow road: describe each file.
OwnedConfig configFromFiles(const std::filesystem::path& folder) {
    OwnedConfig config(FcConfigCreate());
    if (!config) {
        return nullptr;
    }
    for (const char* file : interFiles) {
        const std::string path = (folder / file).string();
        if (!FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(path.c_str()))) {
            return nullptr;
        }
    }
    return config;
}

FcConfig* buildConfig() {
    const std::filesystem::path folder = interFontDirectory();
    for (const char* file : interFiles) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(folder / file, error)) {
            throw FontsMissing(missingMessage);
        }
    }
    OwnedConfig config = configFromCache(folder);
    if (!config) {
        config = configFromFiles(folder);
    }
    if (!config) {
        throw FontsMissing(missingMessage);
    }
    // The font list never changes: never look at the files' dates again.
    FcConfigSetRescanInterval(config.get(), 0);
    // Pango starts fontconfig's default initialisation (which reads the system configuration
    // and scans its font folders) unless a current configuration already exists.
    if (!FcConfigSetCurrent(config.get())) {
        throw FontsMissing(missingMessage);
    }
    return config.release();
}

} // namespace

std::vector<std::filesystem::path> fontFolders() {
    return {interFontDirectory()};
}

std::filesystem::path interFontDirectory() {
    if (const char* override = std::getenv("TIRELO_FONT_DIR"); override != nullptr && *override != '\0') {
        return override;
    }
    return "/usr/share/fonts/opentype/inter";
}

FcConfig* interFontConfig() {
    // Built once per process and kept for its whole life; a failed attempt is repeated on the
    // next call, so that every caller gets the same clear error.
    static FcConfig* const config = buildConfig();
    return config;
}

std::string_view interFamily(double size) { return size < 20 ? "Inter" : "Inter Display"; }

} // namespace tirelo
