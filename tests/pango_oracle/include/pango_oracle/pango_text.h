#pragma once

#include "toolkit/text_measurer.h"

namespace tirelo {

// The measurer the program used before its own engine, kept to check that engine against:
// Pango with a private fontconfig configuration that holds Inter
// (below 20 points) and Inter Display (from 20 points), with fallback faces behind them for the
// characters they lack; 72 dpi, no hinting, unrounded glyph positions. One shared instance per
// process; thread-safe.
const TextMeasurer& pangoTextMeasurer();

} // namespace tirelo

#include <optional>
#include <string>
#include <vector>

namespace tirelo {

// What Pango laid out, in Pango units (1/1024 point): lines of runs in display order.
struct OracleGlyph {
    unsigned id; // PANGO_GLYPH_EMPTY for a digit's box, whose glyph Pango draws itself
    int width;
    int xOffset;
    int yOffset;
};
struct OracleRun {
    std::string family;
    std::vector<OracleGlyph> glyphs;
};
struct OracleLine {
    int baseline; // from the top of the layout
    int height;
    int width;
    std::vector<OracleRun> runs;
};
std::vector<OracleLine> pangoLines(const StyledText& styledText, std::optional<double> width,
                                   std::optional<int> maxLines);

} // namespace tirelo
