#include "font_faces.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>

#include "font_stream.h"

#include <stdexcept>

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

std::map<std::pair<const FontFace*, int>, hb_font_t*>& fontTable() {
    static auto* table = new std::map<std::pair<const FontFace*, int>, hb_font_t*>;
    return *table;
}

std::map<const FontFace*, cairo_font_face_t*>& cairoTable() {
    static auto* table = new std::map<const FontFace*, cairo_font_face_t*>;
    return *table;
}

// HarfBuzz's face of a file, and the mapping its blob holds (as long as the face lives).
struct ReadFace {
    hb_face_t* face = nullptr;
    const FontFileMapping* mapping = nullptr;
};

// The file's face; a null face when the file cannot be read or holds no glyph.
ReadFace readFace(const FaceFile& file) {
    std::optional<FontFileMapping> mapped = FontFileMapping::open(file.path);
    if (!mapped) {
        return {};
    }
    auto* bytes = new FontFileMapping(std::move(*mapped));
    hb_blob_t* blob =
        hb_blob_create_or_fail(bytes->data(), static_cast<unsigned>(bytes->size()),
                               HB_MEMORY_MODE_READONLY_MAY_MAKE_WRITABLE, bytes,
                               [](void* data) { delete static_cast<FontFileMapping*>(data); });
    if (blob == nullptr) {
        return {};
    }
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(file.index));
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return {};
    }
    return {face, bytes};
}

bool readableFace(const FaceFile& file) {
    hb_face_t* face = readFace(file).face;
    hb_face_destroy(face);
    return face != nullptr;
}

// Called with facesMutex() held.
const FontFace* openFace(const FaceFile& file) {
    auto& table = faceTable();
    const FaceKey key{file.path.string(), file.index};
    if (auto found = table.find(key); found != table.end()) {
        return found->second.get();
    }
    std::unique_ptr<FontFace> face;
    if (const ReadFace read = readFace(file); read.face != nullptr) {
        face = std::make_unique<FontFace>(file, read.face, *read.mapping);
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

// Files from this size on are read by FreeType in place (see openFreeTypeFace()).
constexpr unsigned int readInPlaceFrom = 16 * 1024 * 1024;

// The FreeType face that draws `file`, whose bytes HarfBuzz has mapped; null when FreeType
// cannot read it.
//
// Read through a stream, FreeType copies the tables it keeps (the character map, a CFF font's
// subroutines) into its heap and reads each glyph into a buffer it lets go of, where a face in
// memory reads them in place. For the fonts of one script (tens to hundreds of KB) the copies
// are smaller than the pages of the mapping the glyphs would touch (a render of every script
// 0.5 MiB less, the sample 0.2 MiB); the CJK collection keeps 1.4 MB of such tables, far more
// than the pages they are read from, so a file that large is read in place, from the pages
// HarfBuzz has mapped rather than a mapping of its own.
FT_Face openFreeTypeFace(const FaceFile& file, const FontFileMapping& mapping) {
    if (freeType() == nullptr) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_Stream stream =
            mapping.size() < readInPlaceFrom ? openFontStream(file.path, mapping) : nullptr) {
        FT_Open_Args arguments{};
        arguments.flags = FT_OPEN_STREAM;
        arguments.stream = stream;
        // FreeType closes the stream when it fails to open the face, too.
        return FT_Open_Face(freeType(), &arguments, file.index, &face) == 0 ? face : nullptr;
    }
    // The mapping outlives the FreeType face, as both live as long as the FontFace.
    return FT_New_Memory_Face(freeType(), reinterpret_cast<const FT_Byte*>(mapping.data()),
                              static_cast<FT_Long>(mapping.size()), file.index, &face) == 0
               ? face
               : nullptr;
}

} // namespace

FontFace::FontFace(FaceFile file, hb_face_t* face, const FontFileMapping& mapping)
    : file_(std::move(file)), face_(face), blob_(hb_face_reference_blob(face)), mapping_(mapping),
      unscaled_(hb_font_create(face)),
      color_(hb_ot_color_has_png(face) || hb_ot_color_has_layers(face)) {
    hb_ot_font_set_funcs(unscaled_);
    hb_font_make_immutable(unscaled_);
}

FontFace::~FontFace() {
    hb_font_destroy(unscaled_);
    hb_blob_destroy(blob_);
    hb_face_destroy(face_);
}

bool FontFace::hasCharacter(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(unscaled_, c, &glyph) && glyph != 0;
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
        FT_Face ftFace = openFreeTypeFace(file_, mapping_);
        if (ftFace == nullptr) {
            return nullptr;
        }
        cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, color_ ? FT_LOAD_COLOR : 0);
    }
    return cairoFace;
}

int fontScale(double size) {
    return static_cast<int>(size * unitsPerPoint);
}

namespace {

std::string fontsMissing(const FaceFile& file) {
    return "fonts not found (" + file.path.string() +
           "): install the Debian packages fonts-inter, fonts-noto-core, fonts-noto-ui-core, "
           "fonts-noto-cjk and fonts-noto-color-emoji";
}

} // namespace

Status primaryFacesAvailable() {
    const std::lock_guard lock(facesMutex());
    for (const FaceFile& file : primaryFaceFiles()) {
        // A face is checked by opening it once and letting it go: it stays open only when a
        // text uses it, so the faces a drawing never uses take no memory at its peak.
        if (auto found = faceTable().find({file.path.string(), file.index});
            found != faceTable().end() ? found->second == nullptr : !readableFace(file)) {
            return Failure{fontsMissing(file)};
        }
    }
    return {};
}

const FontFace& primaryFace(double size, Font::Weight weight) {
    const FaceFile file = primaryFaceFile(size, weight);
    const std::lock_guard lock(facesMutex());
    const FontFace* face = openFace(file);
    if (face == nullptr) {
        // Only a caller that drew without asking fontsAvailable() first gets here.
        throw std::logic_error(fontsMissing(file));
    }
    return *face;
}

const FontFace* fallbackFace(char32_t c, UScriptCode script, Font::Weight weight, bool emoji) {
    const std::lock_guard lock(facesMutex());
    if (!emoji) {
        if (std::optional<FaceFile> file = scriptFaceFile(script, weight)) {
            if (const FontFace* face = openFace(*file); face != nullptr && face->hasCharacter(c)) {
                return face;
            }
        }
    }
    for (const FaceFile& file : symbolFaceFiles(weight, emoji)) {
        if (const FontFace* face = openFace(file); face != nullptr && face->hasCharacter(c)) {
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
