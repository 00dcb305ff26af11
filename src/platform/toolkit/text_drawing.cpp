#include "text_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text_items.h"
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

// The text of `run` for cairo, with the clusters that tie its glyphs to their characters, so
// that a reader of a PDF extracts each character where its glyph is drawn: in reading order,
// right to left text included. Characters that draw nothing are left out of the text (cairo
// takes a noncharacter for broken text and stops drawing).
struct DrawnClusters {
    std::string text;
    std::vector<cairo_text_cluster_t> clusters;
    cairo_text_cluster_flags_t flags = static_cast<cairo_text_cluster_flags_t>(0);
};

DrawnClusters drawnClusters(const GlyphRun& run) {
    // The UTF-8 offset of each character of the run, by its UTF-16 offset in the paragraph.
    std::vector<std::pair<std::size_t, std::size_t>> offsets;
    std::size_t utf16 = run.start;
    for (std::size_t at = 0; at < run.text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(run.text[at]);
        if ((byte & 0xC0) != 0x80) {
            offsets.emplace_back(utf16, at);
            utf16 += byte >= 0xF0 ? 2 : 1;
        }
    }
    const auto byteOffset = [&](std::size_t cluster) {
        const auto found = std::lower_bound(offsets.begin(), offsets.end(),
                                            std::pair<std::size_t, std::size_t>{cluster, 0});
        return found == offsets.end() ? run.text.size() : found->second;
    };

    // Glyphs of one cluster, in logical order.
    struct Group {
        std::uint32_t cluster;
        int glyphs;
    };
    std::vector<Group> groups;
    for (const Glyph& glyph : run.glyphs) {
        if (groups.empty() || groups.back().cluster != glyph.cluster) {
            groups.push_back({glyph.cluster, 0});
        }
        ++groups.back().glyphs;
    }
    const bool backward = run.level % 2 != 0;
    if (backward) {
        std::reverse(groups.begin(), groups.end());
    }

    DrawnClusters drawn;
    drawn.flags = backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : drawn.flags;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::size_t from = g == 0 ? 0 : byteOffset(groups[g].cluster);
        const std::size_t to =
            g + 1 < groups.size() ? byteOffset(groups[g + 1].cluster) : run.text.size();
        const std::string text = drawnText(std::string_view(run.text).substr(from, to - from));
        drawn.text += text;
        drawn.clusters.push_back({static_cast<int>(text.size()), groups[g].glyphs});
    }
    return drawn;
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
    // Only a surface that keeps text (PDF) is given it: validating the clusters is not free.
    if (cairo_surface_has_show_text_glyphs(cairo_get_target(cr)) == 0) {
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        return;
    }
    const DrawnClusters drawn = drawnClusters(run);
    if (drawn.text.empty()) {
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        return;
    }
    cairo_show_text_glyphs(cr, drawn.text.data(), static_cast<int>(drawn.text.size()),
                           glyphs.data(), static_cast<int>(glyphs.size()), drawn.clusters.data(),
                           static_cast<int>(drawn.clusters.size()), drawn.flags);
}

} // namespace

void drawShapedText(cairo_t* cr, double x, double y, const ShapedText& text) {
    cairo_save(cr);
    setFontOptions(cr);
    onFixedPointGrid(cr, x, y);
    for (const ShapedText::Line& line : text.lines) {
        int runX = line.x;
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
