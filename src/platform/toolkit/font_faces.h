#pragma once

// The faces the text engine shapes and draws with, each opened from its file the first time a
// text needs it and kept open from then on.

#include <cstdint>
#include <optional>
#include <string_view>

#include <cairo.h>
#include <hb.h>
#include <unicode/uscript.h>

#include "base/result.h"
#include "font_file_state.h"
#include "font_files.h"
#include "toolkit/font.h"

namespace tirelo {

// HarfBuzz works in units of 1/1024 point: a font is scaled to its size × 1024.
constexpr double unitsPerPoint = 1024;

// One face of a font file. Shaping reads its tables through HarfBuzz's own OpenType functions;
// drawing goes through a FreeType face on the same bytes, opened when the face is first drawn.
class FontFace {
  public:
    FontFace(FaceFile file, hb_face_t* face, const FileIdentity& identity);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const FaceFile& file() const { return file_; }
    // Its file as it was when the face was opened.
    const FileIdentity& identity() const { return identity_; }
    bool hasCharacter(char32_t c) const;
    bool hasCharacters(std::u32string_view characters) const;
    bool isColor() const { return color_; }

    // An immutable font at `scale` (size × 1024, truncated), safe to shape with on any thread.
    hb_font_t* font(int scale) const;

    // The face for cairo (opened on first call); null when FreeType cannot read the file.
    cairo_font_face_t* cairoFace() const;

  private:
    FaceFile file_;
    FileIdentity identity_;
    hb_face_t* face_;
    // The whole file, mapped once; FreeType draws from the same bytes.
    hb_blob_t* blob_;
    hb_font_t* unscaled_;
    bool color_;
};

// The scale of a font of `size` points, as Pango scaled its fonts: the size in 1/1024 points,
// truncated.
int fontScale(double size);

// Opens every face primaryFace() may answer; fails naming the first file that cannot be read
// and the packages to install, or the first that is damaged and its package.
Status primaryFacesAvailable();

// The text's own face (Inter or Inter Display), opened the first time a text needs it. Fails
// with Code::fonts when its file cannot be read: primaryFacesAvailable() checked it and
// let it go, and it may have been removed since (an upgrade).
Result<const FontFace*> primaryFace(double size, Font::Weight weight);

// The face that draws `characters` (one character, or a letter and its marks) when the primary
// face lacks them: the face of their script, then the symbol faces in order (the colour emoji
// face first when `emoji`). Null when none has them all.
const FontFace* fallbackFace(std::u32string_view characters, UScriptCode script,
                             Font::Weight weight, bool emoji);

// The colour emoji face, when it has `c`.
const FontFace* emojiFace(char32_t c);

} // namespace tirelo
