#pragma once

// A paragraph itemized and shaped once, item by item. A line takes its glyphs from that shaping;
// only where HarfBuzz says the glyphs at a line's edge depend on the text beyond it (a kerning
// pair, a ligature or a joining form across the edge) is the piece up to the nearest safe place
// shaped again. The glyphs a line gets are those of shaping its text on its own.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "text_items.h"
#include "text_shaping.h"

namespace tirelo {

struct ShapingStyle {
    ItemStyle items;
    int scale;
    const FontFace* primary;
    DigitBoxes boxes;
};

class ShapedParagraph {
  public:
    ShapedParagraph(std::u16string text, const ShapingStyle& style);

    // The paragraph shaped last in this thread with `text` and `style` (a layout measures each
    // text at several widths and line limits), or shaped now.
    static std::shared_ptr<const ShapedParagraph> of(const std::u16string& text,
                                                     const ShapingStyle& style);

    const std::u16string& text() const { return text_; }
    const std::vector<TextItem>& items() const { return items_; }
    int baseLevel() const { return baseLevel_; }
    // The width each UTF-16 unit takes in the whole paragraph's shaping: a cluster's width shared
    // by its characters, the remainder to the first, nothing to a trailing surrogate.
    const std::vector<int>& widths() const { return widths_; }

    // The glyphs of [start, end) of item `index`, as shape() gives them for that span (its
    // `text` left empty).
    GlyphRun run(std::size_t index, std::size_t start, std::size_t end) const;

  private:
    // One item shaped whole, its glyphs in logical order (a right-to-left run reversed).
    struct ShapedItem {
        std::vector<Glyph> glyphs;
        // For each UTF-16 offset of the item and its end: the first glyph of the cluster that
        // starts there, or -1 when no cluster starts there.
        std::vector<int> clusterStart;
        // For each offset: the glyphs on both sides are what shaping each side alone gives.
        std::vector<bool> safeBreak;
    };

    ShapedItem shapeWhole(const TextItem& item);
    GlyphRun shapeSpan(const TextItem& item, std::size_t start, std::size_t end) const;
    bool safeAt(const ShapedItem& shaped, const TextItem& item, std::size_t at) const;

    std::u16string text_;
    ShapingStyle style_;
    int baseLevel_ = 0;
    std::vector<TextItem> items_;
    std::vector<ShapedItem> shaped_;
    std::vector<int> widths_;
};

} // namespace tirelo
