/*
 * Shapes a text once, lazily and in pieces, then cuts each requested run out of the kept glyphs.
 * Lookup goes through a per-thread list of recent paragraphs; `run` and `pieceEnd` first call
 * `shapeThrough`, which shapes forward only as far as they need. Each piece appends glyphs in
 * logical order to its item and fills the tables that say where those glyphs may be cut. These
 * const methods write to shared members without a lock, so one paragraph must not be used by two
 * threads at once.
 */
#include "shaped_paragraph.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <unicode/utf16.h>

namespace tirelo {

namespace {

// The paragraphs kept per thread: enough for every text of a widget at the sizes its layout
// tries, at most about 2 MB of glyphs and tables however long the texts.
constexpr std::size_t mostParagraphsKept = 64;
constexpr std::size_t mostUnitsKept = 64 * 1024;

// A long item is shaped in pieces of about this many UTF-16 units, each found safe to cut by
// shaping this many units on each side of its end.
constexpr std::size_t pieceLength = 256;
constexpr std::size_t safetyWindow = 8;

bool backward(const TextItem& item) {
    return item.level % 2 != 0;
}

} // namespace

// Items are made from `text_`, since the parameter has been moved from by then; `text_` must
// therefore be declared before `items_`.
ShapedParagraph::ShapedParagraph(std::u16string text, const ShapingStyle& style)
    : text_(std::move(text)), style_(style), items_(itemize(text_, style.items, baseLevel_)),
      widths_(text_.size(), 0) {
    shaped_.reserve(items_.size());
}

// Pieces are shaped strictly in text order, and `shapedTo_` is the end of the last one. Shaping
// may run past `end`, as pieces are never split, and it stops quietly when the items run out.
void ShapedParagraph::shapeThrough(std::size_t end) const {
    while (shapedTo_ < end) {
        if (shaped_.empty() || shapedTo_ >= items_[shaped_.size() - 1].end) {
            if (shaped_.size() == items_.size()) {
                return;
            }
            const TextItem& next = items_[shaped_.size()];
            const std::size_t length = next.end - next.start;
            // The tables have one entry more than the item has units, so that its end has a slot
            // too. A -1 marks a unit where no cluster starts.
            shaped_.push_back(
                {{}, std::vector<int>(length + 1, -1), std::vector<bool>(length + 1, false), {}});
        }
        const std::size_t index = shaped_.size() - 1;
        const std::size_t from = std::max(shapedTo_, items_[index].start);
        const std::size_t to = nextPieceEnd(items_[index], from);
        shapePiece(index, from, to);
        shapedTo_ = to;
    }
}

// A piece ends after a space, where shaping a few characters on each side together says the
// glyphs there do not depend on the other side; an item with no such place nearby is shaped to
// its end.
std::size_t ShapedParagraph::nextPieceEnd(const TextItem& item, std::size_t from) const {
    if (item.end - from <= 2 * pieceLength) {
        return item.end;
    }
    // Stopping short of the item's end leaves over 256 units for the next piece. With `from` 0 and
    // an end of 600, cuts are tried from 256 to 343.
    const std::size_t last = std::min(item.end - pieceLength, from + 2 * pieceLength);
    for (std::size_t at = from + pieceLength; at < last; ++at) {
        if (text_[at - 1] != u' ') {
            continue;
        }
        const std::size_t windowStart = std::max(item.start, at - safetyWindow);
        const std::size_t windowEnd = std::min(item.end, at + safetyWindow);
        std::vector<bool> unsafe;
        const GlyphRun window = shape(text_, item, windowStart, windowEnd, style_.scale,
                                      style_.items.equalDigits, &style_.boxes, &unsafe);
        for (std::size_t g = 0; g < window.glyphs.size(); ++g) {
            // When no glyph has this cluster value, the place is inside a cluster and the search
            // moves on to the next space.
            if (window.glyphs[g].cluster == at) {
                if (!unsafe[g]) {
                    return at;
                }
                break;
            }
        }
    }
    return item.end;
}

std::shared_ptr<const ShapedParagraph> ShapedParagraph::of(const std::u16string& text,
                                                           const ShapingStyle& style) {
    thread_local std::deque<std::shared_ptr<const ShapedParagraph>> recent;
    const auto same = [&](const ShapedParagraph& kept) {
        const ItemStyle& a = kept.style_.items;
        return a.size == style.items.size && a.weight == style.items.weight &&
               a.equalDigits == style.items.equalDigits && kept.text_ == text;
    };
    for (auto at = recent.begin(); at != recent.end(); ++at) {
        if (same(**at)) {
            // The copy keeps the paragraph alive while its entry is erased and put back in front.
            std::shared_ptr<const ShapedParagraph> found = *at;
            recent.erase(at);
            recent.push_front(found);
            return found;
        }
    }
    auto made = std::make_shared<const ShapedParagraph>(text, style);
    recent.push_front(made);
    std::size_t kept = 0;
    std::size_t units = 0;
    // Keeps the longest run of recent paragraphs within both limits: with 40000, 20000 and 10000
    // units, the third and everything older go. The newest stays even when it exceeds the limit
    // alone.
    while (kept < recent.size() && kept < mostParagraphsKept &&
           units + recent[kept]->text_.size() <= mostUnitsKept) {
        units += recent[kept]->text_.size();
        ++kept;
    }
    recent.resize(std::max<std::size_t>(kept, 1));
    return made;
}

void ShapedParagraph::shapePiece(std::size_t index, std::size_t from, std::size_t to) const {
    const TextItem& item = items_[index];
    ShapedItem& shaped = shaped_[index];
    std::vector<bool> unsafe;
    GlyphRun run = shape(text_, item, from, to, style_.scale, style_.items.equalDigits,
                         &style_.boxes, &unsafe);
    std::vector<Glyph>& glyphs = run.glyphs;
    // Glyphs of a backward item arrive in visual order; the flags are reversed with them to stay
    // paired.
    if (backward(item)) {
        std::reverse(glyphs.begin(), glyphs.end());
        std::reverse(unsafe.begin(), unsafe.end());
    }
    // `clusterStart` indexes the whole item's glyphs, so earlier pieces' glyphs are counted in.
    const auto base = static_cast<int>(shaped.glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::size_t at = glyphs[i].cluster - item.start;
        if (i == 0 || glyphs[i - 1].cluster != glyphs[i].cluster) {
            shaped.clusterStart[at] = base + static_cast<int>(i);
            shaped.safeBreak[at] = true;
        }
        // The piece's start was found safe with what comes before it.
        if (unsafe[i] && glyphs[i].cluster != from) {
            shaped.safeBreak[at] = false;
        }
    }
    // The end slot points one past the last glyph, which lets `run` use it as the end of a copy.
    shaped.clusterStart[to - item.start] = base + static_cast<int>(glyphs.size());
    shaped.safeBreak[to - item.start] = true;
    shaped.pieceEnds.push_back(to);

    // Clusters come in logical order: each one's width goes to its characters.
    for (std::size_t i = 0; i < glyphs.size();) {
        const std::size_t start = glyphs[i].cluster;
        int width = 0;
        std::size_t next = i;
        for (; next < glyphs.size() && glyphs[next].cluster == start; ++next) {
            width += glyphs[next].advance;
        }
        const std::size_t end = next < glyphs.size() ? glyphs[next].cluster : to;
        int characters = 0;
        for (std::size_t at = start; at < end; ++at) {
            characters += U16_IS_TRAIL(text_[at]) ? 0 : 1;
        }
        // Integer division leaves a remainder, given to the first unit so that the sum stays
        // exact: an advance of 10 over three characters becomes 4, 3, 3. Trailing surrogates get
        // 0.
        const int share = characters > 0 ? width / characters : 0;
        for (std::size_t at = start; at < end; ++at) {
            widths_[at] = U16_IS_TRAIL(text_[at]) ? 0 : share;
        }
        widths_[start] += width - share * characters;
        i = next;
    }
    shaped.glyphs.insert(shaped.glyphs.end(), glyphs.begin(), glyphs.end());
}

std::size_t ShapedParagraph::pieceEnd(std::size_t index, std::size_t at) const {
    shapeThrough(at + 1);
    const std::vector<std::size_t>& ends = shaped_[index].pieceEnds;
    // The end found is strictly after `at`: with ends 300 and 600, an `at` of 300 gives 600. `at`
    // must lie inside the item.
    return *std::upper_bound(ends.begin(), ends.end(), at);
}

GlyphRun ShapedParagraph::shapeSpan(const TextItem& item, std::size_t start,
                                    std::size_t end) const {
    return shape(text_, item, start, end, style_.scale, style_.items.equalDigits, &style_.boxes);
}

bool ShapedParagraph::safeAt(const ShapedItem& shaped, const TextItem& item, std::size_t at) const {
    return at == item.start || at == item.end || shaped.safeBreak[at - item.start];
}

// If a line covers 10 to 50 and the nearest cuts are 12 and 47, only 10–12 and 47–50 are shaped
// again; the rest is copied.
GlyphRun ShapedParagraph::run(std::size_t index, std::size_t start, std::size_t end) const {
    const TextItem& item = items_[index];
    shapeThrough(end);
    const ShapedItem& shaped = shaped_[index];
    // [start, from) and [to, end) are shaped again: from the line's edges to the nearest places
    // where the paragraph's glyphs may be cut.
    std::size_t from = start;
    while (from < end && !safeAt(shaped, item, from)) {
        ++from;
    }
    std::size_t to = end;
    while (to > from && !safeAt(shaped, item, to)) {
        --to;
    }
    // No kept stretch lies between two cuts, or the span is empty, so it is shaped whole.
    if (from >= to) {
        return shapeSpan(item, start, end);
    }
    GlyphRun run{item.face, style_.scale, start, end, item.level, {}, 0};
    run.digitBox = item.digitBox;
    const auto appendLogical = [&](std::vector<Glyph> glyphs) {
        if (backward(item)) {
            std::reverse(glyphs.begin(), glyphs.end());
        }
        run.glyphs.insert(run.glyphs.end(), glyphs.begin(), glyphs.end());
    };
    if (start < from) {
        appendLogical(shapeSpan(item, start, from).glyphs);
    }
    // `safeBreak` is set only where `clusterStart` is too, so a cut found in the table never
    // yields -1.
    run.glyphs.insert(run.glyphs.end(),
                      shaped.glyphs.begin() + shaped.clusterStart[from - item.start],
                      shaped.glyphs.begin() + shaped.clusterStart[to - item.start]);
    if (to < end) {
        appendLogical(shapeSpan(item, to, end).glyphs);
    }
    // The three parts were joined in logical order; one reversal restores visual order for the
    // whole run.
    if (backward(item)) {
        std::reverse(run.glyphs.begin(), run.glyphs.end());
    }
    for (const Glyph& glyph : run.glyphs) {
        run.width += glyph.advance;
    }
    return run;
}

} // namespace tirelo
