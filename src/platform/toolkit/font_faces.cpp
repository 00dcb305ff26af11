#include "font_faces.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>

#include "font_file_state.h"
#include "toolkit/text_engine.h"

namespace tirelo {

namespace {

// Guards the face table, each face's fonts and the FreeType library.
std::mutex& facesMutex() {
    static std::mutex mutex;
    return mutex;
}

struct FaceKey {
    std::string path;
    int index;
    auto operator<=>(const FaceKey&) const = default;
};

// Faces by file; a file that cannot be read is remembered as null.
std::map<FaceKey, std::unique_ptr<FontFace>>& faceTable() {
    static auto* table = new std::map<FaceKey, std::unique_ptr<FontFace>>;
    return *table;
}

// Faces found readable without being kept open, with their file as it was then.
std::map<FaceKey, FileIdentity>& checkedFaces() {
    static auto* checked = new std::map<FaceKey, FileIdentity>;
    return *checked;
}

std::map<std::pair<const FontFace*, int>, hb_font_t*>& fontTable() {
    static auto* table = new std::map<std::pair<const FontFace*, int>, hb_font_t*>;
    return *table;
}

std::map<const FontFace*, cairo_font_face_t*>& cairoTable() {
    static auto* table = new std::map<const FontFace*, cairo_font_face_t*>;
    return *table;
}

std::uint32_t bigEndian(const char* data, std::size_t at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    }
    return value;
}

// Whether every table the face's directory lists lies inside the file: a file cut short (an
// upgrade that copies in place, a full disk) loses its last tables, which would otherwise read
// as missing glyphs, or fault where the mapping outlives the file's end.
bool tablesInsideFile(const char* data, std::size_t size, int index) {
    std::size_t directory = 0;
    if (size >= 12 && bigEndian(data, 0, 4) == 0x74746366) { // "ttcf": a collection
        const std::size_t entry = 12 + 4 * static_cast<std::size_t>(index);
        if (index < 0 || bigEndian(data, 8, 4) <= static_cast<std::uint32_t>(index) ||
            entry + 4 > size) {
            return false;
        }
        directory = bigEndian(data, entry, 4);
    }
    if (directory + 12 > size) {
        return false;
    }
    const std::size_t tables = bigEndian(data, directory + 4, 2);
    if (directory + 12 + 16 * tables > size) {
        return false;
    }
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = directory + 12 + 16 * i;
        const std::uint64_t offset = bigEndian(data, record + 8, 4);
        const std::uint64_t length = bigEndian(data, record + 12, 4);
        if (offset + length > size) {
            return false;
        }
    }
    return true;
}

std::string fontsMissing(const FaceFile& file) {
    return "fonts not found (" + file.path.string() +
           "): install the Debian packages fonts-inter, fonts-noto-core, fonts-noto-ui-core, "
           "fonts-noto-cjk and fonts-noto-color-emoji";
}

std::string fontDamaged(const FaceFile& file) {
    return "the font file " + file.path.string() + " is damaged (cut short): reinstall the " +
           "Debian package " + std::string(packageOf(file));
}

struct ReadFace {
    hb_face_t* face;
    FileIdentity identity;
};

// The file's face; fails, naming the file and the package, when it cannot be read, is cut
// short or holds no glyph.
Result<ReadFace> readFace(const FaceFile& file) {
    // Looked at before it is mapped: a change in between makes the next look differ, and the
    // face is opened again, never missed.
    const std::optional<FileIdentity> identity = FileIdentity::of(file.path);
    hb_blob_t* blob = identity ? hb_blob_create_from_file_or_fail(file.path.c_str()) : nullptr;
    if (blob == nullptr) {
        return Failure{Code::fonts, fontsMissing(file)};
    }
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    if (!tablesInsideFile(data, size, file.index)) {
        hb_blob_destroy(blob);
        return Failure{Code::fonts, fontDamaged(file)};
    }
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(file.index));
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return Failure{Code::fonts, fontDamaged(file)};
    }
    return ReadFace{face, *identity};
}

// Called with facesMutex() held.
const FontFace* openFace(const FaceFile& file) {
    auto& table = faceTable();
    const FaceKey key{file.path.string(), file.index};
    if (auto found = table.find(key); found != table.end()) {
        return found->second.get();
    }
    std::unique_ptr<FontFace> face;
    if (Result<ReadFace> read = readFace(file)) {
        face = std::make_unique<FontFace>(file, read->face, read->identity);
    }
    return table.emplace(key, std::move(face)).first->second.get();
}

FT_Library freeType() {
    static FT_Library library = [] {
        FT_Library created = nullptr;
        return FT_Init_FreeType(&created) == 0 ? created : nullptr;
    }();
    return library;
}

} // namespace

FontFace::FontFace(FaceFile file, hb_face_t* face, const FileIdentity& identity)
    : file_(std::move(file)), identity_(identity), face_(face), blob_(hb_face_reference_blob(face)),
      unscaled_(hb_font_create(face)),
      color_(hb_ot_color_has_png(face) || hb_ot_color_has_layers(face)) {
    hb_ot_font_set_funcs(unscaled_);
    hb_font_make_immutable(unscaled_);
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob_, &size);
    rememberMapping(data, size, file_.path);
}

FontFace::~FontFace() {
    forgetMapping(hb_blob_get_data(blob_, nullptr));
    hb_font_destroy(unscaled_);
    hb_blob_destroy(blob_);
    hb_face_destroy(face_);
}

bool FontFace::hasCharacter(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(unscaled_, c, &glyph) && glyph != 0;
}

bool FontFace::hasCharacters(std::u32string_view characters) const {
    return std::all_of(characters.begin(), characters.end(),
                       [this](char32_t c) { return hasCharacter(c); });
}

hb_font_t* FontFace::font(int scale) const {
    const std::lock_guard lock(facesMutex());
    hb_font_t*& font = fontTable()[{this, scale}];
    if (font == nullptr) {
        font = hb_font_create(face_);
        hb_ot_font_set_funcs(font);
        hb_font_set_scale(font, scale, scale);
        hb_font_make_immutable(font);
    }
    return font;
}

cairo_font_face_t* FontFace::cairoFace() const {
    const std::lock_guard lock(facesMutex());
    cairo_font_face_t*& cairoFace = cairoTable()[this];
    if (cairoFace == nullptr) {
        // FreeType reads the file HarfBuzz has already mapped, rather than mapping it a second
        // time: each mapping brings its own resident pages. The blob outlives the FreeType face,
        // as both live as long as this face. Read through a stream (pread) instead, FreeType
        // would take 0.4 MiB less in a render of every script and 0.2 MiB less in the sample's,
        // for 3 % more time in a cold render: it reads a glyph's offsets and metrics a few bytes
        // at a time, a system call each.
        unsigned int length = 0;
        const char* data = hb_blob_get_data(blob_, &length);
        FT_Face ftFace = nullptr;
        if (freeType() == nullptr ||
            FT_New_Memory_Face(freeType(), reinterpret_cast<const FT_Byte*>(data),
                               static_cast<FT_Long>(length), file_.index, &ftFace) != 0) {
            return nullptr;
        }
        cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, color_ ? FT_LOAD_COLOR : 0);
    }
    return cairoFace;
}

int fontScale(double size) {
    return static_cast<int>(size * unitsPerPoint);
}

Status primaryFacesAvailable() {
    const std::lock_guard lock(facesMutex());
    for (const FaceFile& file : primaryFaceFiles()) {
        // A face not open yet is checked by opening it once and letting it go: it stays open
        // only when a text uses it, so the faces a drawing never uses take no memory at its
        // peak. Each is checked once per process, as a face once opened stays open.
        const FaceKey key{file.path.string(), file.index};
        if (auto found = faceTable().find(key); found != faceTable().end()) {
            if (found->second == nullptr) {
                return Failure{Code::fonts, fontsMissing(file)};
            }
        } else if (!checkedFaces().contains(key)) {
            Result<ReadFace> read = readFace(file);
            if (!read) {
                return read.error();
            }
            hb_face_destroy(read->face);
            checkedFaces().emplace(key, read->identity);
        }
    }
    return {};
}

Status fontFilesUnchanged() {
    const std::lock_guard lock(facesMutex());
    const auto changed = [](const std::string& path, const FileIdentity& identity) {
        return FileIdentity::of(path) != identity;
    };
    for (const auto& [key, face] : faceTable()) {
        if (face != nullptr && changed(key.path, face->identity())) {
            return Failure{Code::fonts, "the font file " + key.path + " changed"};
        }
    }
    for (const auto& [key, identity] : checkedFaces()) {
        if (changed(key.path, identity)) {
            return Failure{Code::fonts, "the font file " + key.path + " changed"};
        }
    }
    return {};
}

Result<const FontFace*> primaryFace(double size, Font::Weight weight) {
    const FaceFile file = primaryFaceFile(size, weight);
    const std::lock_guard lock(facesMutex());
    const FontFace* face = openFace(file);
    if (face == nullptr) {
        return Failure{Code::fonts, fontsMissing(file)};
    }
    return face;
}

const FontFace* fallbackFace(std::u32string_view characters, UScriptCode script,
                             Font::Weight weight, bool emoji) {
    const std::lock_guard lock(facesMutex());
    if (!emoji) {
        if (std::optional<FaceFile> file = scriptFaceFile(script, weight)) {
            if (const FontFace* face = openFace(*file);
                face != nullptr && face->hasCharacters(characters)) {
                return face;
            }
        }
    }
    for (const FaceFile& file : symbolFaceFiles(weight, emoji)) {
        if (const FontFace* face = openFace(file);
            face != nullptr && face->hasCharacters(characters)) {
            return face;
        }
    }
    return nullptr;
}

const FontFace* emojiFace(char32_t c) {
    const std::lock_guard lock(facesMutex());
    const FontFace* face = openFace(emojiFaceFile());
    return face != nullptr && face->hasCharacter(c) ? face : nullptr;
}

} // namespace tirelo
