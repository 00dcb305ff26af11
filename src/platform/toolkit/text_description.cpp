// What a shaped text is made of and drawn with, for tests, tools and layout dumps.

#include <algorithm>

#include "text_layout.h"
#include "toolkit/text_engine.h"

namespace tirelo {

std::vector<ShapedLineInfo> describeShapedText(const ShapedText& text) {
    std::vector<ShapedLineInfo> lines;
    for (const ShapedText::Line& line : text.lines) {
        ShapedLineInfo info{line.baseline, line.x, {}};
        for (const GlyphRun& run : line.runs) {
            ShapedRunInfo runInfo{run.face->file().path,
                                  run.face->file().index,
                                  run.face->isColor(),
                                  run.level,
                                  run.text,
                                  {}};
            for (const Glyph& glyph : run.glyphs) {
                runInfo.glyphs.push_back({glyph.id, glyph.advance, glyph.xOffset, glyph.yOffset});
            }
            info.runs.push_back(std::move(runInfo));
        }
        lines.push_back(std::move(info));
    }
    return lines;
}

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
