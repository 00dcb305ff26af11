#pragma once

// Where each face the text engine may draw with lives on disk. Nothing here opens a file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uscript.h>

#include "toolkit/font.h"
#include "toolkit/font_folders.h"

namespace tirelo {

// One face of a font file (a collection holds several).
struct FaceFile {
    std::filesystem::path path;
    int index = 0;
    friend bool operator==(const FaceFile&, const FaceFile&) = default;
};

// The text's own face: Inter below 20 points, Inter Display from 20 points, at the weight asked.
FaceFile primaryFaceFile(double size, Font::Weight weight);

// Every face primaryFaceFile() may answer: both cuts at each weight.
std::vector<FaceFile> primaryFaceFiles();

// The fallback face for characters of `script` (nullopt when the packages have none): a face of
// Debian's Noto packages, in the user-interface cut where one exists (its lines are shorter), in
// regular or bold, whichever is nearer the weight asked (bold from semibold up), regular when
// the face has no bold. Han forms follow hanFaceIndex().
std::optional<FaceFile> scriptFaceFile(UScriptCode script, Font::Weight weight);

// Faces tried, in order, for characters no script face has (symbols, arrows, mathematics);
// the colour emoji face comes last, or first when `emoji` asks for emoji presentation.
std::vector<FaceFile> symbolFaceFiles(Font::Weight weight, bool emoji);

// The colour emoji face.
FaceFile emojiFaceFile();

// The Debian package that installs the face's file, to name in a message.
std::string_view packageOf(const FaceFile& face);

// The face of the CJK collection whose Han forms are drawn: the user's locale's when it is
// Chinese, Japanese or Korean (LC_ALL, LC_CTYPE, LANG), else Japanese.
int hanFaceIndex();

} // namespace tirelo
