#pragma once

// A text laid out in lines of shaped glyph runs, ready to draw.

#include <vector>

#include "text_shaping.h"
#include "toolkit/text_measurer.h"

struct tirelo::ShapedText {
    struct Line {
        std::vector<GlyphRun> runs; // left to right as drawn
        int baseline = 0;           // units below the top of the text
    };
    std::vector<Line> lines;
};
