#pragma once

// What a shaped text is made of, read from the text engine's own lines (its private header):
// lines of runs in display order, with positions in units of 1/1024 point.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "text_layout.h"

namespace tirelo {

struct ShapedGlyph {
    std::uint32_t id;
    int advance;
    int xOffset;
    int yOffset; // downwards
};
struct ShapedRunInfo {
    std::filesystem::path faceFile;
    int faceIndex;
    bool colorFace;
    int level; // bidi embedding level: odd is right to left
    std::string text;
    std::vector<ShapedGlyph> glyphs;
};
struct ShapedLineInfo {
    int baseline; // from the top of the text
    int x;        // from the left of the text to the line's first run
    std::vector<ShapedRunInfo> runs;
};

inline std::vector<ShapedLineInfo> describeShapedText(const ShapedText& text) {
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
