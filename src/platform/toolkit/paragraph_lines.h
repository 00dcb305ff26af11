#pragma once

// One paragraph laid out in lines: wrapped at break opportunities (between grapheme clusters when
// a word alone is too wide, with no hyphen added), the last shown line cut with "…", each line's
// runs put in display order. The glyphs come from the paragraph's one shaping.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shaped_paragraph.h"
#include "text_layout.h"

namespace tirelo {

inline constexpr char16_t ellipsisCharacter = u'\u2026';

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(std::u16string_view text);

class ParagraphLines {
  public:
    ParagraphLines(const std::u16string& text, const ShapingStyle& style);

    // The end of the line that starts at `start`, wrapped at `width` units.
    std::size_t wrap(std::size_t start, int width) const;
    // The line [start, end); `wrapped` when the paragraph goes on after it.
    ShapedText::Line line(std::size_t start, std::size_t end, bool wrapped) const;
    // The line from `start` to the paragraph's end, cut with "…" to fit `width` units.
    ShapedText::Line cutLine(std::size_t start, int width, bool& cut) const;

    int baseLevel() const { return shaped_->baseLevel(); }

    // Puts `line`'s runs in display order (bidi rule L2).
    static void reorder(ShapedText::Line& line);

  private:
    // The width of the character at `at`, `position` units from its line's start.
    int advanceAt(std::size_t at, int position) const;
    // Whether the rest of the paragraph from `start` fits `width` units.
    bool fitsWhole(std::size_t start, int width) const;
    // Widens each tab of a line's run to its tab stop; `position` is where the run starts in
    // its line, and becomes where it ends (runs in logical order).
    void advanceTabs(GlyphRun& run, int& position) const;
    // The run of item `index` over [from, to), its tabs widened from `position`.
    GlyphRun lineRun(std::size_t index, std::size_t from, std::size_t to, int& position) const;
    // The last break in (start, size) whose line fits `width` (a space before the break does
    // not count); 0 when none fits.
    std::size_t lastFitting(std::size_t start, int width, const std::vector<bool>& allowed) const;
    std::size_t nextGrapheme(std::size_t start) const;
    const std::vector<bool>& lineBreaks() const;
    const std::vector<bool>& graphemeStarts() const;
    std::vector<GlyphRun> logicalRuns(std::size_t start, std::size_t end) const;

    std::shared_ptr<const ShapedParagraph> shaped_;
    const std::u16string& text_;
    const ShapingStyle& style_;
    const std::vector<TextItem>& items_;
    bool hasTab_ = false;
    // Found on first use: most texts fit on their line whole, and opening ICU's line break
    // iterator is the largest part of its start-up cost (1.5 MiB of code and data).
    mutable std::optional<std::vector<bool>> lineBreaks_;
    mutable std::optional<std::vector<bool>> graphemeStarts_;
};

} // namespace tirelo
