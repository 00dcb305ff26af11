/*
 * Lays out styled text with Pango and reports the result in two forms: a TextBox in points, or the
 * glyphs of each line in Pango units. Both ways lock SharedPango's mutex, ask createLayout for a
 * layout, read its lines and drop the layout before the lock goes, because freeing one also
 * touches the shared fonts. describe() builds the TextBox, with appendShownLine restoring the text
 * as the reader sees it. What is returned holds copies, so nothing points into a freed layout.
 */
#include "pango_oracle/pango_text.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "pango_oracle/shared_pango.h"

namespace tirelo {

namespace {

// With PANGO_SCALE at 1024, 1536 units are 1.5 points.
double points(int pangoUnits) {
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

// The text Pango draws for one line: its runs in logical order, the ellipsis run as "…".
void appendShownLine(PangoLayoutLine* line, std::string_view text, std::string& shown) {
    std::vector<const PangoItem*> items;
    for (GSList* run = line->runs; run != nullptr; run = run->next) {
        items.push_back(static_cast<const PangoGlyphItem*>(run->data)->item);
    }
    // Runs come in display order, which differs from byte order in right-to-left text: items at
    // offsets 6 and 0 are put back as 0 and 6.
    std::stable_sort(items.begin(), items.end(),
                     [](const PangoItem* a, const PangoItem* b) { return a->offset < b->offset; });
    for (const PangoItem* item : items) {
        if ((item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) != 0) {
            shown += "…";
        } else {
            shown += text.substr(static_cast<std::size_t>(item->offset),
                                 static_cast<std::size_t>(item->length));
        }
    }
}

// The caller holds the engine's mutex and keeps the layout's reference. The view of the text
// points into the layout, so it must not outlive this call.
TextBox describe(const SharedPango::CreatedLayout& created) {
    PangoLayout* layout = created.layout;
    const std::string_view text = pango_layout_get_text(layout);
    TextBox box;
    box.lineCount = pango_layout_get_line_count(layout);
    box.truncated = created.cutBetweenParagraphs || pango_layout_is_ellipsized(layout) != FALSE;
    box.baseline = points(pango_layout_get_baseline(layout));

    int widest = 0;
    int lineHeight = 0;
    int previousEnd = 0;
    for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr;
         item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        widest = std::max(widest, logical.width);
        lineHeight = std::max(lineHeight, logical.height);
        // Paragraph separators sit between lines and belong to none of them.
        if (line->start_index > previousEnd) {
            // In "ab\ncd" the first line ends at byte 2 and the second starts at 3, so the newline
            // at byte 2 is added here. Where one line starts right at the end of the last, nothing
            // is added.
            box.shown += text.substr(static_cast<std::size_t>(previousEnd),
                                     static_cast<std::size_t>(line->start_index - previousEnd));
        }
        appendShownLine(line, text, box.shown);
        previousEnd = line->start_index + line->length;
    }
    // The height is the tallest line times the line count, not the sum of the lines: heights of
    // 18, 24 and 18 give 72, not 60.
    box.size = {points(widest), box.lineCount * points(lineHeight)};
    return box;
}

bool isDrawable(const StyledText& styledText) {
    // The first test turns away NaN and the infinities, the second zero and negative sizes.
    return std::isfinite(styledText.fontSize) && styledText.fontSize > 0;
}

class PangoTextMeasurer final : public TextMeasurer {
  public:
    TextBox measure(const StyledText& styledText, std::optional<double> width,
                    std::optional<int> maxLines) const override {
        if (!isDrawable(styledText)) {
            // Returned before the engine is touched, so an undrawable size neither builds it nor
            // waits for the lock.
            return {};
        }
        SharedPango& engine = SharedPango::instance();
        // Taken before the layout is made and held until after it is released; should createLayout
        // throw, the lock is still given back.
        std::unique_lock lock(engine.mutex());
        const SharedPango::CreatedLayout created = engine.createLayout(styledText, width, maxLines);
        TextBox box = describe(created);
        g_object_unref(created.layout);
        return box;
    }

    double lineHeight(const StyledText& styledText) const override {
        if (!isDrawable(styledText)) {
            return 0;
        }
        SharedPango& engine = SharedPango::instance();
        const std::lock_guard lock(engine.mutex());
        // Only size and weight are passed on. An empty string still has one line, whose height is
        // the face's own, so a taller fallback face needed by the caller's characters cannot
        // change the answer.
        PangoLayout* layout =
            engine
                .createLayout(
                    {.string = "", .fontSize = styledText.fontSize, .weight = styledText.weight},
                    {}, {})
                .layout;
        PangoRectangle logical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
        g_object_unref(layout);
        return points(logical.height);
    }
};

} // namespace

const TextMeasurer& pangoTextMeasurer() {
    // Initialised once even when threads race, and alive until exit, so callers may keep the
    // reference.
    static const PangoTextMeasurer measurer;
    // Fail at the first use, with the fonts' message, rather than at the first text.
    SharedPango::instance();
    return measurer;
}

} // namespace tirelo

namespace tirelo {

std::vector<OracleLine> pangoLines(const StyledText& styledText, std::optional<double> width,
                                   std::optional<int> maxLines) {
    std::vector<OracleLine> lines;
    SharedPango& engine = SharedPango::instance();
    const std::lock_guard lock(engine.mutex());
    PangoLayout* layout = engine.createLayout(styledText, width, maxLines).layout;
    // The iterator gives baselines measured from the top of the layout, which a line on its own
    // does not know.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    // Even an empty text has one line, so the body may run before the first advance.
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        OracleLine oracle{pango_layout_iter_get_baseline(iter), logical.height, logical.width, {}};
        // Kept in display order, unlike in appendShownLine, because glyph positions are what is
        // compared.
        for (GSList* run = line->runs; run != nullptr; run = run->next) {
            const auto* item = static_cast<const PangoGlyphItem*>(run->data);
            PangoFontDescription* font = pango_font_describe(item->item->analysis.font);
            // The family name belongs to the description, so it is copied into the run before the
            // description is freed.
            OracleRun oracleRun{pango_font_description_get_family(font), {}};
            pango_font_description_free(font);
            for (int i = 0; i < item->glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& glyph = item->glyphs->glyphs[i];
                oracleRun.glyphs.push_back({glyph.glyph, glyph.geometry.width,
                                            glyph.geometry.x_offset, glyph.geometry.y_offset});
            }
            oracle.runs.push_back(std::move(oracleRun));
        }
        lines.push_back(std::move(oracle));
    } while (pango_layout_iter_next_line(iter));
    // The iterator holds a reference to the layout, so both must go while the lock is held.
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return lines;
}

} // namespace tirelo
