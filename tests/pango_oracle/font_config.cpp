#include "pango_oracle/font_config.h"

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "toolkit/font_folders.h" // interFontDirectory()
#include "toolkit/markup.h"

namespace tirelo {

namespace {

constexpr std::array interFiles = {
    "Inter-Regular.otf",         "Inter-Medium.otf",
    "Inter-SemiBold.otf",        "Inter-Bold.otf",
    "InterDisplay-Regular.otf",  "InterDisplay-Medium.otf",
    "InterDisplay-SemiBold.otf", "InterDisplay-Bold.otf",
};

// The smallest set of Noto faces that covers the scripts people write beside Latin, in the two
// weights the packages have (fontconfig picks the nearer one for medium and semibold). Arabic,
// Thai and Devanagari come in their UI cuts, whose lines are 1.36 em tall like Hebrew's, where
// the plain cuts need up to 2.11 em (Inter: 1.21).
constexpr std::array fallbackFiles = {
    "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansHebrew-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansThaiUI-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansThaiUI-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansDevanagariUI-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansDevanagariUI-Bold.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
};

// The CJK collections also hold monospaced variants, which only Latin text would tell apart.
constexpr std::array rejectedFamilies = {
    "Noto Sans Mono CJK JP", "Noto Sans Mono CJK KR", "Noto Sans Mono CJK SC",
    "Noto Sans Mono CJK TC", "Noto Sans Mono CJK HK",
};

std::string missingMessage(const std::filesystem::path& file) {
    return "fonts not found (" + file.string() +
           "): install the Debian packages fonts-inter, fonts-noto-core, fonts-noto-ui-core, "
           "fonts-noto-cjk and fonts-noto-color-emoji";
}

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using OwnedConfig = std::unique_ptr<FcConfig, ConfigDeleter>;

const FcChar8* fcString(const std::string& text) {
    return reinterpret_cast<const FcChar8*>(text.c_str());
}

// An empty configuration that accepts our files and nothing else, whichever way they are added.
OwnedConfig filteredConfig(const std::vector<std::filesystem::path>& files) {
    OwnedConfig config(FcConfigCreate());
    if (!config) {
        return nullptr;
    }
    std::string xml =
        "<fontconfig><cachedir>/var/cache/fontconfig</cachedir><selectfont><acceptfont>";
    for (const std::filesystem::path& file : files) {
        xml += "<glob>" + markupEscaped(file.string()) + "</glob>";
    }
    xml += "</acceptfont><rejectfont><glob>*</glob>";
    for (const char* family : rejectedFamilies) {
        xml += "<pattern><patelt name=\"family\"><string>" + markupEscaped(family) +
               "</string></patelt></pattern>";
    }
    xml += "</rejectfont></selectfont>";
    // The colour emoji are bitmaps of one size (109 pixels): scaled to the size asked for, as
    // fontconfig's own configuration does for bitmap faces.
    xml +=
        R"(<match target="font"><test name="outline"><bool>false</bool></test>)"
        R"(<edit name="pixelsizefixupfactor" mode="assign"><divide>)"
        R"(<name target="pattern">pixelsize</name><name target="font">pixelsize</name>)"
        R"(</divide></edit></match>)"
        R"(<match target="font"><test name="outline"><bool>false</bool></test>)"
        R"(<edit name="matrix" mode="assign"><matrix><name>pixelsizefixupfactor</name>)"
        R"(<double>0</double><double>0</double><name>pixelsizefixupfactor</name></matrix></edit>)"
        R"(<edit name="size" mode="assign"><divide><name>size</name>)"
        R"(<name>pixelsizefixupfactor</name></divide></edit></match>)";
    xml += "</fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(config.get(), fcString(xml), FcFalse)) {
        return nullptr;
    }
    return config;
}

std::set<std::string> filesHeld(FcConfig* config) {
    std::set<std::string> held;
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            held.insert(reinterpret_cast<const char*>(file));
        }
    }
    return held;
}

// Fast road: a folder's fontconfig cache (written when the font package was installed) holds
// every face's description, coverage included; reading it costs well under a millisecond, while
// describing the files afresh opens and walks each (several milliseconds for Inter, far more
// for the CJK collections). The configuration's filter keeps only our faces. Adds nothing when
// the cache is missing or stale.
bool addFromCache(FcConfig* config, const std::filesystem::path& folder) {
    const std::string name = folder.string();
    // The loaded cache stays mapped for the process's life: the configuration uses the same
    // mapping for as long as it lives, which is until exit.
    return FcDirCacheLoad(fcString(name), config, nullptr) != nullptr &&
           FcConfigAppFontAddDir(config, fcString(name));
}

// Slow road: describe each file the cache did not give.
bool addFiles(FcConfig* config, const std::vector<std::filesystem::path>& files) {
    for (const std::filesystem::path& file : files) {
        if (!FcConfigAppFontAddFile(config, fcString(file.string()))) {
            return false;
        }
    }
    return true;
}

FcConfig* buildConfig() {
    std::vector<std::filesystem::path> files;
    for (const char* file : interFiles) {
        files.push_back(interFontDirectory() / file);
    }
    for (const std::filesystem::path& file : fallbackFontFiles()) {
        files.push_back(file);
    }
    std::map<std::filesystem::path, std::vector<std::filesystem::path>> byFolder;
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            throw std::runtime_error(missingMessage(file));
        }
        byFolder[file.parent_path()].push_back(file);
    }

    OwnedConfig config = filteredConfig(files);
    if (!config) {
        throw std::runtime_error(missingMessage(files.front()));
    }
    for (const auto& [folder, folderFiles] : byFolder) {
        addFromCache(config.get(), folder);
        const std::set<std::string> held = filesHeld(config.get());
        std::vector<std::filesystem::path> notCached;
        for (const std::filesystem::path& file : folderFiles) {
            if (!held.contains(file.string())) {
                notCached.push_back(file);
            }
        }
        if (!addFiles(config.get(), notCached)) {
            throw std::runtime_error(missingMessage(folder));
        }
    }
    // The font list never changes: never look at the files' dates again.
    FcConfigSetRescanInterval(config.get(), 0);
    // Pango starts fontconfig's default initialisation (which reads the system configuration
    // and scans its font folders) unless a current configuration already exists.
    if (!FcConfigSetCurrent(config.get())) {
        throw std::runtime_error(missingMessage(files.front()));
    }
    return config.release();
}

} // namespace

std::vector<std::filesystem::path> fallbackFontFiles() {
    return {fallbackFiles.begin(), fallbackFiles.end()};
}

FcConfig* interFontConfig() {
    // Built once per process and kept for its whole life; a failed attempt is repeated on the
    // next call, so that every caller gets the same clear error.
    static FcConfig* const config = buildConfig();
    return config;
}

std::string_view interFamily(double size) {
    return size < 20 ? "Inter" : "Inter Display";
}

} // namespace tirelo
