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

bool backward(const TextItem& item) {
    return item.level % 2 != 0;
}

} // namespace

ShapedParagraph::ShapedParagraph(std::u16string text, const ShapingStyle& style)
    : text_(std::move(text)), style_(style), items_(itemize(text_, style.items, baseLevel_)),
      widths_(text_.size(), 0) {
    shaped_.reserve(items_.size());
}

void ShapedParagraph::shapeThrough(std::size_t end) const {
    while (shapedTo_ < end && shaped_.size() < items_.size()) {
        const TextItem& item = items_[shaped_.size()];
        shaped_.push_back(shapeWhole(item));
        shapedTo_ = item.end;
    }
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
    while (kept < recent.size() && kept < mostParagraphsKept &&
           units + recent[kept]->text_.size() <= mostUnitsKept) {
        units += recent[kept]->text_.size();
        ++kept;
    }
    recent.resize(std::max<std::size_t>(kept, 1));
    return made;
}

ShapedParagraph::ShapedItem ShapedParagraph::shapeWhole(const TextItem& item) const {
    std::vector<bool> unsafe;
    GlyphRun run = shape(text_, item, item.start, item.end, style_.scale, style_.items.equalDigits,
                         &style_.boxes, &unsafe);
    ShapedItem shaped{std::move(run.glyphs), {}, {}};
    std::vector<Glyph>& glyphs = shaped.glyphs;
    if (backward(item)) {
        std::reverse(glyphs.begin(), glyphs.end());
        std::reverse(unsafe.begin(), unsafe.end());
    }
    const std::size_t length = item.end - item.start;
    shaped.clusterStart.assign(length + 1, -1);
    shaped.safeBreak.assign(length + 1, false);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::size_t at = glyphs[i].cluster - item.start;
        if (i == 0 || glyphs[i - 1].cluster != glyphs[i].cluster) {
            shaped.clusterStart[at] = static_cast<int>(i);
            shaped.safeBreak[at] = true;
        }
        if (unsafe[i]) {
            shaped.safeBreak[at] = false;
        }
    }
    shaped.clusterStart[length] = static_cast<int>(glyphs.size());

    // Clusters come in logical order: each one's width goes to its characters.
    for (std::size_t i = 0; i < glyphs.size();) {
        const std::size_t from = glyphs[i].cluster;
        int width = 0;
        std::size_t next = i;
        for (; next < glyphs.size() && glyphs[next].cluster == from; ++next) {
            width += glyphs[next].advance;
        }
        const std::size_t to = next < glyphs.size() ? glyphs[next].cluster : item.end;
        int characters = 0;
        for (std::size_t at = from; at < to; ++at) {
            characters += U16_IS_TRAIL(text_[at]) ? 0 : 1;
        }
        const int share = characters > 0 ? width / characters : 0;
        for (std::size_t at = from; at < to; ++at) {
            widths_[at] = U16_IS_TRAIL(text_[at]) ? 0 : share;
        }
        widths_[from] += width - share * characters;
        i = next;
    }
    return shaped;
}

GlyphRun ShapedParagraph::shapeSpan(const TextItem& item, std::size_t start,
                                    std::size_t end) const {
    return shape(text_, item, start, end, style_.scale, style_.items.equalDigits, &style_.boxes);
}

bool ShapedParagraph::safeAt(const ShapedItem& shaped, const TextItem& item, std::size_t at) const {
    return at == item.start || at == item.end || shaped.safeBreak[at - item.start];
}

GlyphRun ShapedParagraph::run(std::size_t index, std::size_t start, std::size_t end) const {
    const TextItem& item = items_[index];
    shapeThrough(item.end);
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
    run.glyphs.insert(run.glyphs.end(),
                      shaped.glyphs.begin() + shaped.clusterStart[from - item.start],
                      shaped.glyphs.begin() + shaped.clusterStart[to - item.start]);
    if (to < end) {
        appendLogical(shapeSpan(item, to, end).glyphs);
    }
    if (backward(item)) {
        std::reverse(run.glyphs.begin(), run.glyphs.end());
    }
    for (const Glyph& glyph : run.glyphs) {
        run.width += glyph.advance;
    }
    return run;
}

} // namespace tirelo
