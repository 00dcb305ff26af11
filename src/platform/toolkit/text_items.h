#pragma once

// A paragraph cut into items: spans of one face, script, direction and presentation, each shaped
// on its own.

#include <string>
#include <string_view>
#include <vector>

#include <unicode/uscript.h>

#include "font_faces.h"
#include "toolkit/font.h"

namespace tirelo {

struct TextItem {
    std::size_t start = 0; // UTF-16 offsets in the paragraph
    std::size_t end = 0;
    const FontFace* face = nullptr;
    UScriptCode script = USCRIPT_COMMON;
    int level = 0; // bidi embedding level: odd is right to left
    // An ASCII digit in a box of its own (monospacedDigit): one item per digit.
    bool digitBox = false;
};

struct ItemStyle {
    double size;
    Font::Weight weight;
    bool equalDigits;
    const FontFace* primary; // the text's own face, at `size` and `weight`
};

// The paragraph's base level comes from its first strong character (left to right without one).
// Each character is drawn by the primary face when it has it, else by its script's fallback face
// or the symbol faces; emoji presentation (by default, or asked for with U+FE0F) draws from the
// colour emoji face, U+FE0E asks for text. Spaces, controls, variation selectors and marks keep
// the face of the text before them (after an emoji, of the text that follows).
// Characters that take no room and draw nothing: the controls (a tab aside: it advances to the
// next tab stop) and the noncharacters. No face is looked for to draw them.
bool drawsNothing(char32_t c);

// `text` (UTF-8) without the characters that draw nothing: what a drawn text reads as.
std::string drawnText(std::string_view text);

std::vector<TextItem> itemize(const std::u16string& paragraph, const ItemStyle& style,
                              int& baseLevel);

} // namespace tirelo
