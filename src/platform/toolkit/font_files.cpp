/*
 * Chooses font files by path, without opening them: Inter for the text itself, Noto for scripts,
 * symbols and emoji that Inter lacks. A script goes to the shared CJK collection, to a family
 * listed in a table, or to a family name built from its Unicode name. Most Noto lookups test that
 * the file exists and give nothing when it does not, but the Inter, CJK and emoji paths are
 * returned untested, so the caller must cope with a file that fails to open. The environment is
 * read again on each call, for the Inter folder and for the locale that picks the Han face.
 */
#include "font_files.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "toolkit/font_folders.h"

namespace tirelo {

namespace {

const std::filesystem::path notoFolder = "/usr/share/fonts/truetype/noto";
const std::filesystem::path notoCjkFolder = "/usr/share/fonts/opentype/noto";

// Noto faces are looked up in two weights only, so medium counts as regular and semibold as bold.
bool bold(Font::Weight weight) {
    return weight >= Font::Weight::semibold;
}

std::string_view interWeightName(Font::Weight weight) {
    switch (weight) {
    case Font::Weight::regular:
        return "Regular";
    case Font::Weight::medium:
        return "Medium";
    case Font::Weight::semibold:
        return "SemiBold";
    case Font::Weight::bold:
        return "Bold";
    }
    // Reached only by a value outside the four enumerators.
    return "Regular";
}

// The error_code overload does not throw: a missing file or an unreadable folder simply gives
// false.
bool isFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

// The face of a Noto family in the weight asked, or its regular face when it has only that one.
std::optional<FaceFile> notoFace(std::string_view family, Font::Weight weight) {
    // "SansThai" in semibold tries NotoSansThai-Bold.ttf, then NotoSansThai-Regular.ttf.
    const std::string stem = "Noto" + std::string(family);
    if (bold(weight)) {
        if (std::filesystem::path file = notoFolder / (stem + "-Bold.ttf"); isFile(file)) {
            return FaceFile{file};
        }
    }
    if (std::filesystem::path file = notoFolder / (stem + "-Regular.ttf"); isFile(file)) {
        return FaceFile{file};
    }
    return std::nullopt;
}

// Scripts whose Noto family is not named after the script's Unicode name, or that share a face.
struct ScriptFamily {
    UScriptCode script;
    std::string_view family;
};
constexpr std::array scriptFamilies = {
    ScriptFamily{USCRIPT_NKO, "SansNKo"},
    ScriptFamily{USCRIPT_TIBETAN, "SerifTibetan"},
    ScriptFamily{USCRIPT_AHOM, "SerifAhom"},
    ScriptFamily{USCRIPT_DOGRA, "SerifDogra"},
    ScriptFamily{USCRIPT_TANGUT, "SerifTangut"},
    ScriptFamily{USCRIPT_YEZIDI, "SerifYezidi"},
    ScriptFamily{USCRIPT_NYIAKENG_PUACHUE_HMONG, "SerifNyiakengPuachueHmong"},
    ScriptFamily{USCRIPT_CUNEIFORM, "SansCuneiform"},
    ScriptFamily{USCRIPT_SIGN_WRITING, "SansSignWriting"},
    ScriptFamily{USCRIPT_PAHAWH_HMONG, "SansPahawhHmong"},
    ScriptFamily{USCRIPT_MEITEI_MAYEK, "SansMeeteiMayek"},
    ScriptFamily{USCRIPT_MENDE, "SansMendeKikakui"},
    ScriptFamily{USCRIPT_SYLOTI_NAGRI, "SansSylotiNagri"},
    ScriptFamily{USCRIPT_PSALTER_PAHLAVI, "SansPsalterPahlavi"},
    ScriptFamily{USCRIPT_OLD_NORTH_ARABIAN, "SansOldNorthArabian"},
    ScriptFamily{USCRIPT_OLD_SOUTH_ARABIAN, "SansOldSouthArabian"},
    ScriptFamily{USCRIPT_MASARAM_GONDI, "SansMasaramGondi"},
    ScriptFamily{USCRIPT_GUNJALA_GONDI, "SansGunjalaGondi"},
    ScriptFamily{USCRIPT_HANIFI_ROHINGYA, "SansHanifiRohingya"},
    ScriptFamily{USCRIPT_CANADIAN_ABORIGINAL, "SansCanadianAboriginal"},
    ScriptFamily{USCRIPT_ZANABAZAR_SQUARE, "SansZanabazarSquare"},
    ScriptFamily{USCRIPT_PAU_CIN_HAU, "SansPauCinHau"},
    ScriptFamily{USCRIPT_WARANG_CITI, "SansWarangCiti"},
    ScriptFamily{USCRIPT_SORA_SOMPENG, "SansSoraSompeng"},
    ScriptFamily{USCRIPT_PHAGS_PA, "SansPhagsPa"},
    ScriptFamily{USCRIPT_SAURASHTRA, "SansSaurashtra"},
};

bool usesCjkCollection(UScriptCode script) {
    return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
           script == USCRIPT_HANGUL || script == USCRIPT_BOPOMOFO ||
           script == USCRIPT_KATAKANA_OR_HIRAGANA;
}

// Unicode's script name without its underscores ("Old_Italic" → "OldItalic"), as the Noto
// families are named.
std::string familyName(UScriptCode script) {
    const char* name = uscript_getName(script);
    std::string family;
    // The name may be null for an invalid script code; the result is then empty, which
    // scriptFaceFile() checks for.
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        if (*c != '_') {
            family += *c;
        }
    }
    return family;
}

// The usual order of precedence for the character type locale: LC_ALL overrides LC_CTYPE, which
// overrides LANG. A variable set to nothing counts as unset.
std::string localeLanguage() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "";
}

} // namespace

std::vector<std::filesystem::path> fontFolders() {
    return {interFontDirectory(), notoFolder, notoCjkFolder};
}

std::filesystem::path interFontDirectory() {
    if (const char* override = std::getenv("TIRELO_FONT_DIR");
        override != nullptr && *override != '\0') {
        return override;
    }
    return "/usr/share/fonts/opentype/inter";
}

// The comparison is strict, so a size of exactly displayFaceSize already takes the InterDisplay
// file.
FaceFile primaryFaceFile(double size, Font::Weight weight) {
    return {interFontDirectory() / ((size < displayFaceSize ? "Inter-" : "InterDisplay-") +
                                    std::string(interWeightName(weight)) + ".otf")};
}

std::vector<FaceFile> primaryFaceFiles() {
    std::vector<FaceFile> files;
    // One size on each side of the threshold reaches both families: two sizes by four weights give
    // the eight files that primaryFaceFile() can name. A new weight must be added here as well.
    for (const double size : {displayFaceSize / 2, displayFaceSize}) {
        for (const Font::Weight weight : {Font::Weight::regular, Font::Weight::medium,
                                          Font::Weight::semibold, Font::Weight::bold}) {
            files.push_back(primaryFaceFile(size, weight));
        }
    }
    return files;
}

// Matches prefixes, so encoding suffixes do not matter: "zh_TW.UTF-8" gives 3 and "ko_KR.UTF-8"
// gives 1. Any locale that is neither Korean nor Chinese, or none at all, gives the Japanese face,
// 0.
int hanFaceIndex() {
    // The collection's faces, in its order: Japanese, Korean, simplified Chinese, traditional
    // Chinese (Taiwan), traditional Chinese (Hong Kong).
    const std::string locale = localeLanguage();
    if (locale.starts_with("ko")) {
        return 1;
    }
    if (locale.starts_with("zh_HK") || locale.starts_with("zh-HK") || locale.starts_with("zh_MO")) {
        return 4;
    }
    if (locale.starts_with("zh_TW") || locale.starts_with("zh-TW") ||
        locale.starts_with("zh_Hant")) {
        return 3;
    }
    // Must come after the regional tests, as this shorter prefix matches those locales too.
    if (locale.starts_with("zh")) {
        return 2;
    }
    return 0;
}

std::optional<FaceFile> scriptFaceFile(UScriptCode script, Font::Weight weight) {
    if (usesCjkCollection(script)) {
        const char* file = bold(weight) ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc";
        // Hangul and kana have one form: the collection's face for the locale draws them too.
        return FaceFile{notoCjkFolder / file, hanFaceIndex()};
    }
    // Characters shared between scripts belong to no script's family; fallbackFace() goes on to
    // the symbol faces for them.
    if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN) {
        return std::nullopt;
    }
    for (const ScriptFamily& entry : scriptFamilies) {
        if (entry.script == script) {
            // Final even when the file is missing: a listed script never falls through to the
            // names built below.
            return notoFace(entry.family, weight);
        }
    }
    const std::string family = familyName(script);
    if (family.empty()) {
        return std::nullopt;
    }
    // The first family with a file wins, and notoFace() tries both weights before the next name.
    // Bold Thai therefore takes NotoSansThaiUI-Regular.ttf, if that is the only UI file, ahead of
    // NotoSansThai-Bold.ttf.
    for (const std::string& candidate :
         {"Sans" + family + "UI", "Sans" + family, "Serif" + family}) {
        if (std::optional<FaceFile> face = notoFace(candidate, weight)) {
            return face;
        }
    }
    return std::nullopt;
}

FaceFile emojiFaceFile() {
    return {notoFolder / "NotoColorEmoji.ttf"};
}

// Works from the path alone, so it can name the package of a file that is damaged or gone. The
// folder test covers files of any name in the Inter folder.
std::string_view packageOf(const FaceFile& face) {
    const std::string name = face.path.filename().string();
    if (face.path.parent_path() == interFontDirectory() || name.starts_with("Inter")) {
        return "fonts-inter";
    }
    if (face == emojiFaceFile()) {
        return "fonts-noto-color-emoji";
    }
    if (name.find("CJK") != std::string::npos) {
        return "fonts-noto-cjk";
    }
    // The hyphen ties "UI" to the end of the family name, as in NotoSansThaiUI-Regular.ttf.
    return name.find("UI-") != std::string::npos ? "fonts-noto-ui-core" : "fonts-noto-core";
}

std::vector<FaceFile> symbolFaceFiles(Font::Weight weight, bool emoji) {
    std::vector<FaceFile> faces;
    if (emoji) {
        faces.push_back(emojiFaceFile());
    }
    // Order is priority: fallbackFace() takes the first face that has all the characters. Families
    // that are not installed drop out here, while the Han entry always stays, as its path is not
    // tested.
    for (const std::optional<FaceFile>& face :
         {scriptFaceFile(USCRIPT_HAN, weight), notoFace("SansSymbols", weight),
          notoFace("SansSymbols2", weight), notoFace("SansMath", weight), notoFace("Sans", weight),
          notoFace("Music", weight)}) {
        if (face) {
            faces.push_back(*face);
        }
    }
    // Without an emoji request the colour face is still listed, but last, so a monochrome glyph is
    // preferred wherever one exists.
    if (!emoji) {
        faces.push_back(emojiFaceFile());
    }
    return faces;
}

} // namespace tirelo
