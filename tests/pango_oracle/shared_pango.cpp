#include "pango_oracle/shared_pango.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include <pango/pangofc-fontmap.h>

#include "equal_digits.h"
#include "pango_oracle/font_config.h"

namespace tirelo {

namespace {

// Beyond this a width is as good as unbounded (Pango widths are ints in 1/1024 points).
constexpr double widestWrapWidth = 1e6;

// Characters that end a paragraph or force a line break, in Pango's sense.
constexpr std::array<std::string_view, 5> lineBreakers = {"\r\n", "\n", "\r", "\u2029", "\u2028"};

bool hasLineBreak(std::string_view text) {
    return std::any_of(lineBreakers.begin(), lineBreakers.end(), [&](std::string_view breaker) {
        return text.find(breaker) != std::string_view::npos;
    });
}

// A one-line text shows its line breaks as spaces (Pango's single-paragraph mode would draw a
// return-arrow glyph for each).
std::string joinedIntoOneLine(std::string text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto breaker =
            std::find_if(lineBreakers.begin(), lineBreakers.end(),
                         [&](std::string_view b) { return text.compare(at, b.size(), b) == 0; });
        if (breaker != lineBreakers.end()) {
            text.replace(at, breaker->size(), " ");
        }
        ++at;
    }
    return text;
}

// Whether anything but line breaks follows the last shown line.
bool textRemainsAfter(std::string_view text, std::size_t shownEnd) {
    std::string_view rest = text.substr(std::min(shownEnd, text.size()));
    while (!rest.empty()) {
        const auto breaker = std::find_if(lineBreakers.begin(), lineBreakers.end(),
                                          [&](std::string_view b) { return rest.starts_with(b); });
        if (breaker == lineBreakers.end()) {
            return true;
        }
        rest.remove_prefix(breaker->size());
    }
    return false;
}

// Pango wants valid UTF-8; broken bytes become U+FFFD instead of cutting the text short.
std::string validUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(repaired);
    g_free(repaired);
    return result;
}

// No widget shows more than a few thousand characters: at 8 points, its largest size holds about
// two thousand. Longer texts are cut here, far beyond anything visible, so that a snapshot
// holding megabytes in one field is not shaped whole (several times, when a text is fitted).
constexpr std::size_t mostCharactersShaped = 4096;

std::string cutFarBeyondVisible(std::string text) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool startsCharacter = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters > mostCharactersShaped) {
            text.resize(at);
            break;
        }
    }
    return text;
}

int pangoUnits(double points) {
    return static_cast<int>(std::lround(points * PANGO_SCALE));
}

} // namespace

SharedPango& SharedPango::instance() {
    static SharedPango engine;
    return engine;
}

SharedPango::SharedPango() {
    FcConfig* config = interFontConfig();

    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    context_ = pango_font_map_create_context(fontMap_);

    // Screen-independent metrics: one point is one unit, no hinting of outlines or metrics,
    // fractional glyph positions.
    pango_cairo_context_set_resolution(context_, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    drawEqualDigitsWith(context_);

    // Fixed language and direction, so that the user's locale never changes the result.
    pango_context_set_language(context_, pango_language_from_string("en"));
    pango_context_set_base_dir(context_, PANGO_DIRECTION_LTR);
}

SharedPango::CreatedLayout SharedPango::createLayout(const StyledText& styledText,
                                                     std::optional<double> width,
                                                     std::optional<int> maxLines) const {
    CreatedLayout created = layOut(styledText, width, maxLines);
    if (styledText.monospacedDigit) {
        keepEllipsesPlain(created.layout);
    }
    return created;
}

SharedPango::CreatedLayout SharedPango::layOut(const StyledText& styledText,
                                               std::optional<double> width,
                                               std::optional<int> maxLines) const {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);

    PangoFontDescription* font = pango_font_description_new();
    const std::string family(interFamily(styledText.fontSize));
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_weight(font, static_cast<PangoWeight>(styledText.weight));
    pango_font_description_set_absolute_size(font, styledText.fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    const int lines = maxLines ? std::max(1, *maxLines) : 0;
    std::string text = cutFarBeyondVisible(validUtf8(styledText.string));
    if (lines == 1) {
        text = joinedIntoOneLine(std::move(text));
    }
    if (styledText.monospacedDigit) {
        setEqualDigits(context_, layout, text);
    }
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));

    const bool wraps = width && std::isfinite(*width) && *width < widestWrapWidth;
    if (wraps) {
        pango_layout_set_width(layout, pangoUnits(std::max(0.0, *width)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (lines == 0) {
        return {layout};
    }
    if (!wraps) {
        // Pango only cuts a layout that has a width; this one is wide enough never to wrap.
        pango_layout_set_width(layout, pangoUnits(widestWrapWidth));
    }
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (lines == 1) {
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        return {layout};
    }
    if (!hasLineBreak(text)) {
        // One paragraph: at most `lines` lines, the last one ellipsized when text remains.
        pango_layout_set_height(layout, -lines);
        return {layout};
    }

    // Several paragraphs. A negative height would limit the lines of each paragraph; a positive
    // one limits the whole text: room for `lines` lines and half of the next.
    PangoRectangle logical;
    pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
    pango_layout_set_height(layout, lines * logical.height + logical.height / 2);

    // Pango ellipsizes the last line only when its own paragraph overflows it. When the cut
    // falls between paragraphs, the ellipsis goes after the last shown line's text (and Pango
    // ellipsizes that line in turn if the "…" no longer fits).
    if (pango_layout_is_ellipsized(layout)) {
        return {layout};
    }
    const PangoLayoutLine* last =
        pango_layout_get_line_readonly(layout, pango_layout_get_line_count(layout) - 1);
    const auto shownEnd = static_cast<std::size_t>(last->start_index + last->length);
    if (textRemainsAfter(text, shownEnd)) {
        text = text.substr(0, shownEnd) + "…";
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        return {layout, true};
    }
    return {layout};
}

} // namespace tirelo
