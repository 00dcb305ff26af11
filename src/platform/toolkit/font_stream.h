#pragma once

// A font file read by FreeType through a stream rather than from memory.

#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "toolkit/font_file_mapping.h"

namespace tirelo {

// A stream reading the file `mapping` holds, at `path`, at the offsets FreeType asks for; null
// when that file can no longer be opened there. FreeType closes it (FT_OPEN_STREAM) when the face
// is done with, or when the face cannot be opened.
//
// The descriptor is checked before each read, and the file opened again when the descriptor no
// longer names it: a forked drawing process closes the descriptors it did not open and may give
// their numbers to other files. Reads fail when the file at `path` is no longer the mapped one
// (replaced by an upgrade, it may number its glyphs otherwise). The mapping must outlive the
// stream.
FT_Stream openFontStream(const std::filesystem::path& path, const FontFileMapping& mapping);

} // namespace tirelo
