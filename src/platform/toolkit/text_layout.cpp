// The production text measurer: paragraphs itemized, shaped, wrapped at break opportunities
// (between grapheme clusters when a word alone is too wide, with no hyphen added), the last
// shown line cut with "…", each line's runs put in display order.

#include "text_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "paragraph_lines.h"
#include "toolkit/text_engine.h"

namespace tirelo {

namespace {

// Beyond this a width is as good as unbounded.
constexpr double widestWrapWidth = 1e6;

// No widget shows more than a few thousand characters: at 8 points, its largest size holds about
// two thousand. Longer texts are cut here, far beyond anything visible, so that a snapshot
// holding megabytes in one field is not shaped whole (several times, when a text is fitted).
constexpr std::size_t mostCharactersShaped = 4096;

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

int units(double points) {
    return static_cast<int>(std::lround(points * unitsPerPoint));
}

double points(int units) {
    return units / unitsPerPoint;
}

using Style = ShapingStyle;

int lineWidth(const ShapedText::Line& line) {
    int width = 0;
    for (const GlyphRun& run : line.runs) {
        width += run.width;
    }
    return width;
}

// What a line shows, in logical order: its runs' texts, already UTF-8.
std::string shownText(const ShapedText::Line& line) {
    std::string shown;
    for (const GlyphRun& run : line.runs) {
        shown += run.text;
    }
    return shown;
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
        std::string shown;
        for (std::size_t p = 0; p < paragraphs.size(); ++p) {
            const std::size_t firstLine = shaped->lines.size();
            const bool laterTextCut = std::any_of(
                paragraphs.begin() + static_cast<std::ptrdiff_t>(p) + 1, paragraphs.end(),
                [](const Paragraph& later) { return !later.text.empty(); });
            std::string paragraphShown;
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
            shown += utf8(paragraphs[p].separator);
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
        box.shown = std::move(shown);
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
                                std::size_t budget, ShapedText& shaped, std::string& shown) {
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
