#pragma once

#include "base/result.h"
#include "toolkit/text_measurer.h"

namespace tirelo {

// The production measurer: HarfBuzz shaping with the fonts' own OpenType metrics, faces opened
// from their files (Inter below 20 points, Inter Display from 20 points, fallback faces by
// coverage behind them), ICU for bidi, line and grapheme breaks. No hinting, unrounded glyph
// positions, points as units. One shared instance per process; thread-safe. Inter's files must be
// there: ask fontsAvailable() before the first text.
const TextMeasurer& textMeasurer();

// Opens Inter's files (each weight, text and display cuts), which stay open for the life of the
// process. Fails, when one is missing, with a reason that names it and the packages to install;
// no text can be measured or drawn then.
Status fontsAvailable();

} // namespace tirelo

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tirelo {

// What a shaped text is made of, for tests and tools: lines of runs in display order, with
// positions in units of 1/1024 point.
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
std::vector<ShapedLineInfo> describeShapedText(const ShapedText& text);

} // namespace tirelo
