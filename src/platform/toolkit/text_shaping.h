#pragma once

// Items shaped into glyphs with HarfBuzz, in units of 1/1024 point.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "font_faces.h"
#include "text_items.h"

namespace tirelo {

struct Glyph {
    std::uint32_t id = 0;
    int advance = 0;
    int xOffset = 0;
    int yOffset = 0;           // downwards
    std::uint32_t cluster = 0; // UTF-16 offset in the paragraph of the character it draws
};

// Glyphs of one face and direction, left to right as drawn.
struct GlyphRun {
    const FontFace* face = nullptr;
    int scale = 0;
    // The UTF-16 span of the paragraph it draws; the "…" of a cut line has an empty one, where
    // the text was cut.
    std::size_t start = 0;
    std::size_t end = 0;
    int level = 0;
    std::vector<Glyph> glyphs;
    int width = 0;
    bool digitBox = false;
    std::string text; // what it draws, in UTF-8 (kept as text in PDF and SVG output)
};

// The primary face's tabular figures, each to be drawn centred in a box as wide as the widest
// (some of Inter Display's differ by a sixth of an em).
struct DigitBoxes {
    std::array<Glyph, 10> glyphs{};
    int width = 0;
};
DigitBoxes digitBoxes(const FontFace& face, int scale);

// Shapes [start, end) of `item` (the rest of the paragraph is context for joining scripts).
// With `unsafeToBreak`, says for each glyph whether the text may not be broken before its
// cluster without shaping both sides again (HarfBuzz's HB_GLYPH_FLAG_UNSAFE_TO_BREAK).
GlyphRun shape(const std::u16string& paragraph, const TextItem& item, std::size_t start,
               std::size_t end, int scale, bool tabularFigures, const DigitBoxes* boxes,
               std::vector<bool>* unsafeToBreak = nullptr);

// The ascender and line height of `face` at `scale`, in units.
struct LineMetrics {
    int ascender = 0;
    int height = 0;
};
LineMetrics lineMetrics(const FontFace& face, int scale);

} // namespace tirelo
