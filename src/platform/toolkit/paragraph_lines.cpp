#include "paragraph_lines.h"

#include <algorithm>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "line_breaking.h"

namespace tirelo {

namespace {

bool isWhite(char16_t c) {
    return u_isspace(c) != 0;
}

// A tab advances to the next of the stops set every 28 points from the line's start edge.
constexpr int tabStop = 28 * static_cast<int>(unitsPerPoint);

} // namespace

std::string utf8(std::u16string_view text) {
    std::string converted(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(converted.data(), static_cast<int32_t>(converted.size()), &length,
                       text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    converted.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return converted;
}

ParagraphLines::ParagraphLines(const std::u16string& text, const ShapingStyle& style)
    : shaped_(ShapedParagraph::of(text, style)), text_(shaped_->text()), style_(style),
      items_(shaped_->items()), hasTab_(text.find(u'\t') != std::u16string::npos) {}

std::size_t ParagraphLines::wrap(std::size_t start, int width) const {
    if (fitsWhole(start, width)) {
        return text_.size();
    }
    if (const std::size_t end = lastFitting(start, width, lineBreaks()); end != 0) {
        return end;
    }
    // A word alone wider than the line breaks between grapheme clusters, at least one.
    const std::size_t end = lastFitting(start, width, graphemeStarts());
    return end != 0 ? end : nextGrapheme(start);
}

ShapedText::Line ParagraphLines::line(std::size_t start, std::size_t end, bool wrapped) const {
    std::vector<GlyphRun> runs = logicalRuns(start, end);
    if (wrapped && end > start && isWhite(text_[end - 1])) {
        // A line broken after a space does not count the space.
        for (GlyphRun& run : runs) {
            for (Glyph& glyph : run.glyphs) {
                if (glyph.cluster == end - 1) {
                    run.width -= glyph.advance;
                    glyph.advance = 0;
                }
            }
        }
    }
    return {std::move(runs), 0};
}

void ParagraphLines::reorder(ShapedText::Line& line) {
    std::vector<UBiDiLevel> levels;
    for (const GlyphRun& run : line.runs) {
        levels.push_back(static_cast<UBiDiLevel>(run.level));
    }
    std::vector<int32_t> visual(levels.size());
    if (levels.empty()) {
        return;
    }
    ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), visual.data());
    std::vector<GlyphRun> ordered;
    for (int32_t index : visual) {
        ordered.push_back(std::move(line.runs[static_cast<std::size_t>(index)]));
    }
    line.runs = std::move(ordered);
}

int ParagraphLines::advanceAt(std::size_t at, int position) const {
    return text_[at] == u'\t' ? tabStop - position % tabStop : shaped_->width(at);
}

bool ParagraphLines::fitsWhole(std::size_t start, int width) const {
    int used = 0;
    for (std::size_t at = start; at < text_.size() && used <= width; ++at) {
        used += advanceAt(at, used);
    }
    return used <= width;
}

void ParagraphLines::advanceTabs(GlyphRun& run, int& position) const {
    if (!hasTab_) {
        return;
    }
    const bool backward = run.level % 2 != 0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        Glyph& glyph = run.glyphs[backward ? run.glyphs.size() - 1 - i : i];
        if (text_[glyph.cluster] == u'\t') {
            const int advance = tabStop - position % tabStop;
            run.width += advance - glyph.advance;
            glyph.advance = advance;
        }
        position += glyph.advance;
    }
}

GlyphRun ParagraphLines::lineRun(std::size_t index, std::size_t from, std::size_t to,
                                 int& position) const {
    GlyphRun run = shaped_->run(index, from, to);
    run.text = utf8(std::u16string_view(text_).substr(from, to - from));
    advanceTabs(run, position);
    return run;
}

std::size_t ParagraphLines::lastFitting(std::size_t start, int width,
                                        const std::vector<bool>& allowed) const {
    std::size_t best = 0;
    int used = 0;
    for (std::size_t at = start + 1; at < text_.size(); ++at) {
        const int advance = advanceAt(at - 1, used);
        used += advance;
        if (!allowed[at]) {
            continue;
        }
        const int trailing = isWhite(text_[at - 1]) ? advance : 0;
        if (used - trailing > width) {
            break;
        }
        best = at;
    }
    return best;
}

std::size_t ParagraphLines::nextGrapheme(std::size_t start) const {
    std::size_t at = start + 1;
    while (at < text_.size() && !graphemeStarts()[at]) {
        ++at;
    }
    return at;
}

const std::vector<bool>& ParagraphLines::lineBreaks() const {
    if (!lineBreaks_) {
        lineBreaks_ = tirelo::lineBreaks(text_);
    }
    return *lineBreaks_;
}

const std::vector<bool>& ParagraphLines::graphemeStarts() const {
    if (!graphemeStarts_) {
        graphemeStarts_ = tirelo::graphemeStarts(text_);
    }
    return *graphemeStarts_;
}

std::vector<GlyphRun> ParagraphLines::logicalRuns(std::size_t start, std::size_t end) const {
    std::vector<GlyphRun> runs;
    int position = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::size_t from = std::max(start, items_[i].start);
        const std::size_t to = std::min(end, items_[i].end);
        if (from < to) {
            runs.push_back(lineRun(i, from, to, position));
        }
    }
    return runs;
}

namespace {

// A glyph cluster of a line, in logical order.
struct LineCluster {
    std::size_t run;
    std::size_t start; // UTF-16 offset of its first character
    int width;
};

// The runs of a line, pieces of the same item (`itemOf`) joined into the one run that item
// gives the line: a right-to-left run's glyphs are in display order, its later piece first.
std::vector<GlyphRun> joinedPieces(std::vector<GlyphRun> runs,
                                   const std::vector<std::size_t>& itemOf) {
    std::vector<GlyphRun> joined;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r == 0 || itemOf[r] != itemOf[r - 1]) {
            joined.push_back(std::move(runs[r]));
            continue;
        }
        GlyphRun& into = joined.back();
        GlyphRun& piece = runs[r];
        if (piece.level % 2 != 0) {
            piece.glyphs.insert(piece.glyphs.end(), into.glyphs.begin(), into.glyphs.end());
            into.glyphs = std::move(piece.glyphs);
        } else {
            into.glyphs.insert(into.glyphs.end(), piece.glyphs.begin(), piece.glyphs.end());
        }
        into.width += piece.width;
        into.end = piece.end;
        into.text += piece.text;
    }
    return joined;
}

} // namespace

ShapedText::Line ParagraphLines::cutLine(std::size_t start, int width, bool& cut) const {
    TextItem ellipsisItem{0, 1, style_.primary, USCRIPT_COMMON, baseLevel(), false};
    const std::u16string ellipsisText(1, ellipsisCharacter);
    GlyphRun ellipsis =
        shape(ellipsisText, ellipsisItem, 0, 1, style_.scale, style_.items.equalDigits, nullptr);
    ellipsis.text = "…";
    const auto startsCluster = [&](const std::vector<LineCluster>& clusters, std::size_t index) {
        return index == 0 || graphemeStarts()[clusters[index].start];
    };

    // The line's runs, and their clusters in logical order (a run's glyphs are in display order),
    // taken item by item as far as they can matter: once the clusters are wider than the line,
    // and one of those past the width starts a grapheme cluster (with the "…" fitting at all),
    // the cut falls before them, as no cluster is narrower than nothing. The rest of a long
    // paragraph is neither shaped nor measured.
    std::vector<GlyphRun> runs;
    std::vector<std::size_t> itemOf; // each run's item: a long item comes piece by piece
    std::vector<LineCluster> clusters;
    std::vector<int> prefix{0}; // the width of the clusters before each
    std::size_t over = 0;       // the first cluster ending past the width; 0: none yet
    bool enough = false;
    int position = 0;
    for (std::size_t i = 0; i < items_.size() && !enough; ++i) {
        for (std::size_t from = std::max(start, items_[i].start);
             from < items_[i].end && !enough;) {
            const std::size_t to = shaped_->pieceEnd(i, from);
            runs.push_back(lineRun(i, from, to, position));
            itemOf.push_back(i);
            from = to;
            const std::vector<Glyph>& glyphs = runs.back().glyphs;
            const bool backward = runs.back().level % 2 != 0;
            const std::size_t first = clusters.size();
            for (std::size_t g = 0; g < glyphs.size(); ++g) {
                const Glyph& glyph = glyphs[backward ? glyphs.size() - 1 - g : g];
                if (clusters.size() > first && clusters.back().start == glyph.cluster) {
                    clusters.back().width += glyph.advance;
                    prefix.back() += glyph.advance;
                } else {
                    clusters.push_back({runs.size() - 1, glyph.cluster, glyph.advance});
                    prefix.push_back(prefix.back() + glyph.advance);
                }
            }
            for (std::size_t c = first; c < clusters.size() && !enough; ++c) {
                if (over == 0 && prefix[c + 1] > width) {
                    over = c + 1;
                }
                enough = over != 0 &&
                         (ellipsis.width > width || (c >= over && startsCluster(clusters, c)));
            }
        }
    }
    cut = over != 0;
    if (!cut) {
        return {joinedPieces(std::move(runs), itemOf), 0};
    }

    // The gap grows from the end, one grapheme cluster at a time, until the line with the
    // ellipsis fits; clusters of no width go with the cluster before them.
    std::size_t gap = clusters.size();
    if (ellipsis.width > width) {
        // Not even the "…" alone fits, so nothing of the text is kept, wherever its clusters
        // start. This is what a layout asking for a text's smallest width gets, and it spares
        // opening ICU's break iterator (1.5 MiB of its code and data) for it.
        gap = 0;
    } else {
        do {
            --gap;
        } while (gap > 0 && !startsCluster(clusters, gap));
        while (prefix[gap] + ellipsis.width > width && gap > 0) {
            do {
                --gap;
            } while (gap > 0 && (!startsCluster(clusters, gap) || clusters[gap].width == 0));
        }
    }
    // The "…" takes whatever room is left, so that a cut line is exactly as wide as its box.
    const int current = prefix[gap] + ellipsis.width;
    if (!ellipsis.glyphs.empty() && current < width) {
        ellipsis.glyphs.back().advance += width - current;
        ellipsis.width += width - current;
    }

    const std::size_t keptEnd = gap < clusters.size() ? clusters[gap].start : text_.size();
    std::vector<GlyphRun> kept;
    std::vector<std::size_t> keptItems;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        GlyphRun run = std::move(runs[r]);
        if (run.start >= keptEnd) {
            break;
        }
        if (run.end > keptEnd) {
            std::erase_if(run.glyphs, [&](const Glyph& glyph) { return glyph.cluster >= keptEnd; });
            run.width = 0;
            for (const Glyph& glyph : run.glyphs) {
                run.width += glyph.advance;
            }
            run.text = utf8(std::u16string_view(text_).substr(run.start, keptEnd - run.start));
            run.end = keptEnd;
        }
        kept.push_back(std::move(run));
        keptItems.push_back(itemOf[r]);
    }
    kept = joinedPieces(std::move(kept), keptItems);
    // The "…" stands where the text was cut.
    ellipsis.start = keptEnd;
    ellipsis.end = keptEnd;
    for (Glyph& glyph : ellipsis.glyphs) {
        glyph.cluster = static_cast<std::uint32_t>(keptEnd);
    }
    kept.push_back(std::move(ellipsis));
    return {std::move(kept), 0};
}

} // namespace tirelo
