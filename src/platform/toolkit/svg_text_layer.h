#pragma once

// cairo's SVG output draws every glyph as a path, so an SVG file holds its texts as shapes only.
// The text layer puts each drawn line back as text, invisible, over the glyphs that draw it:
// readers can then search, select and copy the texts, and assistive tools read them.

#include <string>

#include "toolkit/layout.h"

namespace tirelo {

// The `<g>` element holding a transparent `<text>` for each line of each text of the tree: one
// `<tspan>` per run of glyphs, in reading order, at the run's place and stretched to its drawn
// width. Empty when the tree shows no text.
std::string svgTextLayer(const LayoutNode& root);

// `svg` (a whole SVG document) with `layer` as the last child of its root element.
std::string withSvgTextLayer(std::string svg, const std::string& layer);

} // namespace tirelo
