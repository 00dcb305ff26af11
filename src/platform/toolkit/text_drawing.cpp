#include "text_drawing.h"

#include <cmath>
#include <memory>
#include <vector>

#include "toolkit/text_engine.h"

namespace tirelo {

namespace {

struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

// Outlines drawn as designed: no hinting of shapes or metrics, greyscale antialiasing.
void setFontOptions(cairo_t* cr) {
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options.get());
}

// (x, y) as cairo keeps a current point: in 24.8 fixed-point device units. Texts are placed from
// there, as the renderer the engine replaced did, so that the pictures stay the same to the bit.
void onFixedPointGrid(cairo_t* cr, double& x, double& y) {
    cairo_user_to_device(cr, &x, &y);
    x = std::nearbyint(x * 256) / 256;
    y = std::nearbyint(y * 256) / 256;
    cairo_device_to_user(cr, &x, &y);
}

void drawRun(cairo_t* cr, double baseX, double baseY, const GlyphRun& run) {
    cairo_font_face_t* face = run.face != nullptr ? run.face->cairoFace() : nullptr;
    if (face == nullptr || run.glyphs.empty()) {
        return;
    }
    if (run.digitBox) {
        // A digit's box is drawn from a current point of its own.
        onFixedPointGrid(cr, baseX, baseY);
    }
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, run.scale / unitsPerPoint);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(run.glyphs.size());
    int position = 0;
    for (const Glyph& glyph : run.glyphs) {
        // Positions summed in units, as they were measured, then turned into points.
        const double x = baseX + static_cast<double>(position + glyph.xOffset) / unitsPerPoint;
        const double y =
            glyph.yOffset == 0 ? baseY : baseY + static_cast<double>(glyph.yOffset) / unitsPerPoint;
        glyphs.push_back({glyph.id, x, y});
        position += glyph.advance;
    }
    if (run.text.empty()) {
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        return;
    }
    // One cluster for the whole run: its text stays searchable whatever the glyphs are.
    const cairo_text_cluster_t cluster{static_cast<int>(run.text.size()),
                                       static_cast<int>(glyphs.size())};
    cairo_show_text_glyphs(cr, run.text.data(), static_cast<int>(run.text.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), &cluster, 1,
                           static_cast<cairo_text_cluster_flags_t>(0));
}

} // namespace

void drawShapedText(cairo_t* cr, double x, double y, const ShapedText& text) {
    cairo_save(cr);
    setFontOptions(cr);
    onFixedPointGrid(cr, x, y);
    for (const ShapedText::Line& line : text.lines) {
        int runX = 0;
        for (const GlyphRun& run : line.runs) {
            drawRun(cr, x + static_cast<double>(runX) / unitsPerPoint,
                    y + static_cast<double>(line.baseline) / unitsPerPoint, run);
            runX += run.width;
        }
    }
    cairo_restore(cr);
}

std::shared_ptr<const ShapedText> shapedForDrawing(const Rect& frame, const TextDrawing& text) {
    if (text.shaped != nullptr) {
        return text.shaped;
    }
    return textMeasurer()
        .measure({text.shown, text.fontSize, text.weight, text.monospacedDigit}, frame.width + 0.01,
                 std::nullopt)
        .shaped;
}

} // namespace tirelo
