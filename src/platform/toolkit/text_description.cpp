// What a shaped text is made of, for tests and tools.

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

} // namespace tirelo
