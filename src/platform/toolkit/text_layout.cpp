// The production text measurer: paragraphs itemized, shaped, wrapped at break opportunities
// (between grapheme clusters when a word alone is too wide, with no hyphen added), the last
// shown line cut with "…", each line's runs put in display order.

#include "text_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "line_breaking.h"
#include "shaped_paragraph.h"
#include "toolkit/text_engine.h"

namespace tirelo {

namespace {

// Beyond this a width is as good as unbounded.
constexpr double widestWrapWidth = 1e6;

// No widget shows more than a few thousand characters: at 8 points, its largest size holds about
// two thousand. Longer texts are cut here, far beyond anything visible, so that a snapshot
// holding megabytes in one field is not shaped whole (several times, when a text is fitted).
constexpr std::size_t mostCharactersShaped = 4096;

constexpr char16_t ellipsisCharacter = u'\u2026';

// A tab advances to the next of the stops set every 28 points from the line's start edge.
constexpr int tabStop = 28 * static_cast<int>(unitsPerPoint);

// Broken UTF-8 becomes U+FFFD instead of cutting the text short.
std::u16string utf16(std::string_view text) {
    std::u16string converted(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(converted.data(), static_cast<int32_t>(converted.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    converted.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    std::size_t characters = 0;
    for (std::size_t at = 0; at < converted.size(); ++at) {
        if (!U16_IS_TRAIL(converted[at]) && ++characters > mostCharactersShaped) {
            converted.resize(at);
            break;
        }
    }
    return converted;
}

std::string utf8(std::u16string_view text) {
    std::string converted(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(converted.data(), static_cast<int32_t>(converted.size()), &length,
                       text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    converted.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return converted;
}

bool isLineBreaker(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\u0085' || c == u'\u2028' ||
           c == u'\u2029';
}

struct Paragraph {
    std::u16string text;
    std::u16string separator; // the line break that ends it ("" for the last)
};

std::vector<Paragraph> paragraphsOf(const std::u16string& text) {
    std::vector<Paragraph> paragraphs(1);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isLineBreaker(text[at])) {
            paragraphs.back().text += text[at];
            continue;
        }
        const bool crlf = text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n';
        paragraphs.back().separator = crlf ? u"\r\n" : std::u16string(1, text[at]);
        at += crlf ? 1 : 0;
        paragraphs.emplace_back();
    }
    return paragraphs;
}

bool isWhite(char16_t c) {
    return u_isspace(c) != 0;
}

int units(double points) {
    return static_cast<int>(std::lround(points * unitsPerPoint));
}

double points(int units) {
    return units / unitsPerPoint;
}

using Style = ShapingStyle;

// One paragraph's lines: its shaping, break points and the width each character takes.
class ParagraphLines {
  public:
    ParagraphLines(const std::u16string& text, const Style& style)
        : shaped_(ShapedParagraph::of(text, style)), text_(shaped_->text()), style_(style),
          items_(shaped_->items()), hasTab_(text.find(u'\t') != std::u16string::npos) {}

    // The end of the line that starts at `start`, wrapped at `width` units.
    std::size_t wrap(std::size_t start, int width) const {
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

    ShapedText::Line line(std::size_t start, std::size_t end, bool wrapped) const {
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

    // The line from `start` to the paragraph's end, cut with "…" to fit `width` units.
    ShapedText::Line cutLine(std::size_t start, int width, bool& cut) const;

    int baseLevel() const { return shaped_->baseLevel(); }

    // Puts `line`'s runs in display order (bidi rule L2).
    static void reorder(ShapedText::Line& line) {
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

  private:
    // The width of the character at `at`, `position` units from its line's start.
    int advanceAt(std::size_t at, int position) const {
        return text_[at] == u'\t' ? tabStop - position % tabStop : shaped_->width(at);
    }

    // Whether the rest of the paragraph from `start` fits `width` units.
    bool fitsWhole(std::size_t start, int width) const {
        int used = 0;
        for (std::size_t at = start; at < text_.size() && used <= width; ++at) {
            used += advanceAt(at, used);
        }
        return used <= width;
    }

    // Widens each tab of a line's run to its tab stop; `position` is where the run starts in
    // its line, and becomes where it ends (runs in logical order).
    void advanceTabs(GlyphRun& run, int& position) const {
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

    // The run of item `index` over [from, to), its tabs widened from `position`.
    GlyphRun lineRun(std::size_t index, std::size_t from, std::size_t to, int& position) const {
        GlyphRun run = shaped_->run(index, from, to);
        run.text = utf8(std::u16string_view(text_).substr(from, to - from));
        advanceTabs(run, position);
        return run;
    }

    // The last break in (start, size) whose line fits `width` (a space before the break does
    // not count); 0 when none fits.
    std::size_t lastFitting(std::size_t start, int width, const std::vector<bool>& allowed) const {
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

    std::size_t nextGrapheme(std::size_t start) const {
        std::size_t at = start + 1;
        while (at < text_.size() && !graphemeStarts()[at]) {
            ++at;
        }
        return at;
    }

    const std::vector<bool>& lineBreaks() const {
        if (!lineBreaks_) {
            lineBreaks_ = tirelo::lineBreaks(text_);
        }
        return *lineBreaks_;
    }

    const std::vector<bool>& graphemeStarts() const {
        if (!graphemeStarts_) {
            graphemeStarts_ = tirelo::graphemeStarts(text_);
        }
        return *graphemeStarts_;
    }

    std::vector<GlyphRun> logicalRuns(std::size_t start, std::size_t end) const {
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

    std::shared_ptr<const ShapedParagraph> shaped_;
    const std::u16string& text_;
    const Style& style_;
    const std::vector<TextItem>& items_;
    bool hasTab_ = false;
    // Found on first use: most texts fit on their line whole, and opening ICU's line break
    // iterator is the largest part of its start-up cost (1.5 MiB of code and data).
    mutable std::optional<std::vector<bool>> lineBreaks_;
    mutable std::optional<std::vector<bool>> graphemeStarts_;
};

// A glyph cluster of a line, in logical order.
struct LineCluster {
    std::size_t run;
    std::size_t start; // UTF-16 offset of its first character
    int width;
};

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
    std::vector<LineCluster> clusters;
    std::vector<int> prefix{0}; // the width of the clusters before each
    std::size_t over = 0;       // the first cluster ending past the width; 0: none yet
    bool enough = false;
    int position = 0;
    for (std::size_t i = 0; i < items_.size() && !enough; ++i) {
        const std::size_t from = std::max(start, items_[i].start);
        if (from >= items_[i].end) {
            continue;
        }
        runs.push_back(lineRun(i, from, items_[i].end, position));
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
            enough =
                over != 0 && (ellipsis.width > width || (c >= over && startsCluster(clusters, c)));
        }
    }
    cut = over != 0;
    if (!cut) {
        return {std::move(runs), 0};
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
    }
    // The "…" stands where the text was cut.
    ellipsis.start = keptEnd;
    ellipsis.end = keptEnd;
    for (Glyph& glyph : ellipsis.glyphs) {
        glyph.cluster = static_cast<std::uint32_t>(keptEnd);
    }
    kept.push_back(std::move(ellipsis));
    return {std::move(kept), 0};
}

int lineWidth(const ShapedText::Line& line) {
    int width = 0;
    for (const GlyphRun& run : line.runs) {
        width += run.width;
    }
    return width;
}

std::u16string shownText(const ShapedText::Line& line) {
    std::string shown;
    for (const GlyphRun& run : line.runs) {
        shown += run.text;
    }
    return utf16(shown);
}

bool isDrawable(const StyledText& styledText) {
    return std::isfinite(styledText.fontSize) && styledText.fontSize > 0;
}

Result<Style> styleOf(const StyledText& styledText) {
    const int scale = fontScale(styledText.fontSize);
    const Result<const FontFace*> primary = primaryFace(styledText.fontSize, styledText.weight);
    if (!primary) {
        return primary.error();
    }
    return Style{{styledText.fontSize, styledText.weight, styledText.monospacedDigit, *primary},
                 scale,
                 *primary,
                 styledText.monospacedDigit ? digitBoxes(**primary, scale) : DigitBoxes{}};
}

class EngineTextMeasurer final : public TextMeasurer {
  public:
    TextBox measure(const StyledText& styledText, std::optional<double> width,
                    std::optional<int> maxLines) const override {
        if (!isDrawable(styledText)) {
            return {};
        }
        const Result<Style> styled = styleOf(styledText);
        if (!styled) {
            TextBox unreadable;
            unreadable.failure = styled.error();
            return unreadable;
        }
        const Style& style = *styled;
        const LineMetrics metrics = lineMetrics(*style.primary, style.scale);
        const bool wraps = width && std::isfinite(*width) && *width < widestWrapWidth;
        const int wrapWidth = wraps ? units(std::max(0.0, *width)) : units(widestWrapWidth);
        const std::size_t budget =
            maxLines ? static_cast<std::size_t>(std::max(1, *maxLines)) : SIZE_MAX;

        std::vector<Paragraph> paragraphs = paragraphsOf(utf16(styledText.string));
        auto shaped = std::make_shared<ShapedText>();
        TextBox box;
        std::u16string shown;
        for (std::size_t p = 0; p < paragraphs.size(); ++p) {
            const std::size_t firstLine = shaped->lines.size();
            const bool laterTextCut = std::any_of(
                paragraphs.begin() + static_cast<std::ptrdiff_t>(p) + 1, paragraphs.end(),
                [](const Paragraph& later) { return !later.text.empty(); });
            std::u16string paragraphShown;
            bool cut = layOutParagraph(paragraphs[p].text, style, wrapWidth, budget, *shaped,
                                       paragraphShown);
            if (!cut && shaped->lines.size() == budget && laterTextCut) {
                // Cut between paragraphs: the "…" follows the last shown line's text, and that
                // line is cut in turn if the "…" no longer fits.
                shaped->lines.resize(firstLine);
                paragraphShown.clear();
                std::u16string withEllipsis = paragraphs[p].text + ellipsisCharacter;
                layOutParagraph(withEllipsis, style, wrapWidth, budget, *shaped, paragraphShown);
                cut = true;
            }
            shown += paragraphShown;
            if (cut || shaped->lines.size() == budget) {
                box.truncated = cut;
                break;
            }
            shown += paragraphs[p].separator;
        }

        int widest = 0;
        for (std::size_t i = 0; i < shaped->lines.size(); ++i) {
            ShapedText::Line& line = shaped->lines[i];
            widest = std::max(widest, lineWidth(line));
            line.baseline = static_cast<int>(i) * metrics.height + metrics.ascender;
        }
        // Each line starts at its paragraph's start edge: a right-to-left one's ends at the right.
        for (ShapedText::Line& line : shaped->lines) {
            line.x = line.rightToLeft ? widest - lineWidth(line) : 0;
        }
        box.lineCount = static_cast<int>(shaped->lines.size());
        box.size = {points(widest), box.lineCount * points(metrics.height)};
        box.baseline = points(metrics.ascender);
        box.shown = utf8(shown);
        box.shaped = std::move(shaped);
        return box;
    }

    double lineHeight(const StyledText& styledText) const override {
        if (!isDrawable(styledText)) {
            return 0;
        }
        const Result<const FontFace*> primary = primaryFace(styledText.fontSize, styledText.weight);
        // A font that cannot be read fails the text's measure, and so its drawing.
        return primary ? points(lineMetrics(**primary, fontScale(styledText.fontSize)).height) : 0;
    }

  private:
    // Adds the paragraph's lines, at most up to `budget` lines in all; gives whether its last
    // line was cut with "…".
    static bool layOutParagraph(const std::u16string& text, const Style& style, int wrapWidth,
                                std::size_t budget, ShapedText& shaped, std::u16string& shown) {
        ParagraphLines paragraph(text, style);
        std::size_t start = 0;
        do {
            ShapedText::Line line;
            bool cut = false;
            if (shaped.lines.size() + 1 == budget) {
                line = paragraph.cutLine(start, wrapWidth, cut);
                start = text.size();
            } else {
                const std::size_t end = paragraph.wrap(start, wrapWidth);
                line = paragraph.line(start, end, end < text.size());
                start = end;
            }
            shown += shownText(line);
            ParagraphLines::reorder(line);
            line.rightToLeft = paragraph.baseLevel() % 2 != 0;
            shaped.lines.push_back(std::move(line));
            if (cut) {
                return true;
            }
        } while (start < text.size() && shaped.lines.size() < budget);
        return false;
    }
};

} // namespace

const TextMeasurer& textMeasurer() {
    static const EngineTextMeasurer measurer;
    return measurer;
}

Status fontsAvailable() {
    return primaryFacesAvailable();
}

} // namespace tirelo
