// What a shaped text is drawn with, for layout dumps.

#include <algorithm>

#include "text_layout.h"

namespace tirelo {

TextFaces facesOf(const ShapedText& text) {
    TextFaces faces;
    for (const ShapedText::Line& line : text.lines) {
        for (const GlyphRun& run : line.runs) {
            const std::string file = run.face->file().path.filename().string();
            if (std::find(faces.files.begin(), faces.files.end(), file) == faces.files.end()) {
                faces.files.push_back(file);
            }
            // A character no face has is drawn as the missing-glyph box, glyph 0.
            faces.missing +=
                static_cast<int>(std::count_if(run.glyphs.begin(), run.glyphs.end(),
                                               [](const Glyph& glyph) { return glyph.id == 0; }));
        }
    }
    return faces;
}

} // namespace tirelo
