#pragma once

// A text laid out in lines of shaped glyph runs, ready to draw.

#include <string>
#include <vector>

#include "text_shaping.h"
#include "toolkit/text_measurer.h"

struct tirelo::ShapedText {
    struct Line {
        std::vector<GlyphRun> runs; // left to right as drawn
        int baseline = 0;           // units below the top of the text
        int x = 0;                  // units from the text's left edge to the line's
        bool rightToLeft = false;   // of a right-to-left paragraph: aligned to the right edge
    };
    std::vector<Line> lines;
};

namespace tirelo {

// The font files a shaped text is drawn with, in the order of their first use (by file name),
// and how many of its characters no installed face could draw (each drawn as a box).
struct TextFaces {
    std::vector<std::string> files;
    int missing = 0;
};
TextFaces facesOf(const ShapedText& text);

} // namespace tirelo
