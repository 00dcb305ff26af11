#pragma once

// A paragraph itemized and shaped once, item by item, as far as it is read (a line cut short of
// the paragraph's end needs only what comes before); a long item is shaped in pieces that end
// where HarfBuzz says the text may be cut without changing the glyphs on either side, so that a
// line of a long text shapes little more than itself. A line takes its glyphs from that shaping;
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
    // The width the UTF-16 unit at `at` takes in the paragraph's shaping: a cluster's width
    // shared by its characters, the remainder to the first, nothing to a trailing surrogate.
    int width(std::size_t at) const {
        if (at >= shapedTo_) {
            shapeThrough(at + 1);
        }
        return widths_[at];
    }

    // The glyphs of [start, end) of item `index`, as shape() gives them for that span (its
    // `text` left empty).
    GlyphRun run(std::size_t index, std::size_t start, std::size_t end) const;

    // The end of the shaped piece of item `index` that holds the UTF-16 unit at `at`: a place
    // where the item's glyphs may be cut as they are, or the item's end.
    std::size_t pieceEnd(std::size_t index, std::size_t at) const;

  private:
    // One item shaped as far as it is read, its glyphs in logical order (a right-to-left run
    // reversed).
    struct ShapedItem {
        std::vector<Glyph> glyphs;
        // For each UTF-16 offset of the item and its end: the first glyph of the cluster that
        // starts there, or -1 when no cluster starts there.
        std::vector<int> clusterStart;
        // For each offset: the glyphs on both sides are what shaping each side alone gives.
        std::vector<bool> safeBreak;
        std::vector<std::size_t> pieceEnds; // where each piece shaped so far ends, in order
    };

    // Shapes the items in turn, piece by piece, until [0, end) is shaped.
    void shapeThrough(std::size_t end) const;
    // The end of the next piece of `item` from `from`: the whole rest of a short one.
    std::size_t nextPieceEnd(const TextItem& item, std::size_t from) const;
    void shapePiece(std::size_t index, std::size_t from, std::size_t to) const;
    GlyphRun shapeSpan(const TextItem& item, std::size_t start, std::size_t end) const;
    bool safeAt(const ShapedItem& shaped, const TextItem& item, std::size_t at) const;

    std::u16string text_;
    ShapingStyle style_;
    int baseLevel_ = 0;
    std::vector<TextItem> items_;
    // The items shaped so far, in order, and the widths of their characters.
    mutable std::vector<ShapedItem> shaped_;
    mutable std::vector<int> widths_;
    mutable std::size_t shapedTo_ = 0; // where the first item not shaped yet starts
};

} // namespace tirelo
