/*
 * Gives the ASCII digits of a layout equal advances by covering them with Pango shape attributes,
 * whose glyphs a cairo callback draws. setEqualDigits shapes the ten figures in a scratch layout,
 * builds one DigitGlyph per figure and shares it among that figure's occurrences through a
 * reference count. drawEqualDigitsWith installs drawDigitGlyph on the context, where it finds the
 * DigitGlyph in the shape's data. keepEllipsesPlain works later, on the finished lines, since
 * ellipsis runs exist only after layout.
 */
#include "equal_digits.h"

#include <algorithm>
#include <array>

namespace tirelo {

namespace {

// What one digit's box draws: the digit's tabular glyph, offset to sit centred in the box.
// Reference-counted (GLib's rc box): Pango copies and frees attributes as it itemizes.
struct DigitGlyph {
    // An owned reference, dropped by clearDigitGlyph, so the font outlives the scratch layout it
    // came from.
    PangoFont* font;
    PangoGlyphInfo glyph;
};

// Runs when the last reference goes. The rc box frees its own memory, so only the font is released
// here.
void clearDigitGlyph(gpointer data) {
    g_object_unref(static_cast<DigitGlyph*>(data)->font);
}

gpointer acquireDigitGlyph(gconstpointer data) {
    // A copied attribute shares the same box. Acquiring changes the count, hence the cast from
    // Pango's const pointer.
    return g_atomic_rc_box_acquire(const_cast<gpointer>(data));
}

void releaseDigitGlyph(gpointer data) {
    g_atomic_rc_box_release_full(data, clearDigitGlyph);
}

void drawDigitGlyph(cairo_t* cr, PangoAttrShape* shape, gboolean asPath, gpointer) {
    if (shape->data == nullptr) {
        return;
    }
    const auto* digit = static_cast<const DigitGlyph*>(shape->data);
    PangoGlyphString* glyphs = pango_glyph_string_new();
    pango_glyph_string_set_size(glyphs, 1);
    glyphs->glyphs[0] = digit->glyph;
    glyphs->log_clusters[0] = 0;
    // The current point is the box's origin on the baseline.
    if (asPath) {
        pango_cairo_glyph_string_path(cr, digit->font, glyphs);
    } else {
        pango_cairo_show_glyph_string(cr, digit->font, glyphs);
    }
    pango_glyph_string_free(glyphs);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void setEqualDigits(PangoContext* context, PangoLayout* layout, std::string_view text) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum 1"));
    pango_layout_set_attributes(layout, attributes);
    // The layout keeps its own reference to the list, so tabular figures stay in force on this
    // early return and the ones below.
    if (std::none_of(text.begin(), text.end(), isDigit)) {
        pango_attr_list_unref(attributes);
        return;
    }

    // The ten tabular figures of the layout's face, shaped in a line of their own.
    PangoLayout* figures = pango_layout_new(context);
    pango_layout_set_font_description(figures, pango_layout_get_font_description(layout));
    // The list holds only the font feature so far, so this line yields the figures' real glyphs
    // and not boxes.
    pango_layout_set_attributes(figures, attributes);
    pango_layout_set_text(figures, "0123456789", 10);
    PangoLayoutLine* line = pango_layout_get_line_readonly(figures, 0);
    if (line->runs == nullptr || line->runs->next != nullptr) {
        // Not one run of one face: leave the figures as the face has them.
        g_object_unref(figures);
        pango_attr_list_unref(attributes);
        return;
    }
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    PangoFont* font = run->item->analysis.font;
    std::array<const PangoGlyphInfo*, 10> glyphOf{};
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
        // The cluster value is a byte index into "0123456789", which is also the digit: the glyph
        // at byte 7 is the figure 7.
        const int digit = run->glyphs->log_clusters[i];
        if (digit >= 0 && digit < 10) {
            glyphOf[static_cast<std::size_t>(digit)] = &run->glyphs->glyphs[i];
        }
    }
    // A figure without a cluster of its own leaves a null here. Boxing needs all ten, so the
    // digits then stay as shaped.
    if (std::find(glyphOf.begin(), glyphOf.end(), nullptr) != glyphOf.end()) {
        g_object_unref(figures);
        pango_attr_list_unref(attributes);
        return;
    }
    int widest = 0;
    for (const PangoGlyphInfo* glyph : glyphOf) {
        widest = std::max(widest, glyph->geometry.width);
    }
    // Every box is as tall as the face's line, so that digits never change a line's height.
    PangoRectangle lineBox;
    pango_layout_line_get_extents(line, nullptr, &lineBox);
    // Pango's y runs downwards from the baseline, so the line's top is negative; keeping it puts
    // the box on the same baseline as the text around it.
    const PangoRectangle box{0, lineBox.y, widest, lineBox.height};

    std::array<DigitGlyph*, 10> digits{};
    std::array<PangoRectangle, 10> inks{};
    for (std::size_t d = 0; d < digits.size(); ++d) {
        PangoGlyphInfo glyph = *glyphOf[d];
        // With a widest figure of 700 units, one of 640 moves right by 30 and takes the full
        // advance of 700.
        const int centring = (widest - glyph.geometry.width) / 2;
        glyph.geometry.x_offset += centring;
        glyph.geometry.width = widest;
        // The new box starts with one reference, which belongs to the digits array until the loop
        // at the end.
        digits[d] = g_atomic_rc_box_new(DigitGlyph);
        *digits[d] = DigitGlyph{PANGO_FONT(g_object_ref(font)), glyph};
        pango_font_get_glyph_extents(font, glyph.glyph, &inks[d], nullptr);
        // The ink rectangle moves with the glyph, so that it covers the place where the digit is
        // really drawn.
        inks[d].x += glyph.geometry.x_offset;
        inks[d].y += glyph.geometry.y_offset;
    }
    // The pointers in glyphOf end with this layout; the glyphs were copied and each box holds its
    // own font reference.
    g_object_unref(figures);

    // Attribute ranges are byte offsets, and the bytes of a multi-byte UTF-8 character are all
    // above the ASCII digits, so a bytewise walk is enough.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isDigit(text[at])) {
            continue;
        }
        const auto d = static_cast<std::size_t>(text[at] - '0');
        PangoAttribute* shape = pango_attr_shape_new_with_data(
            &inks[d], &box, digits[d], acquireDigitGlyph, releaseDigitGlyph);
        // The attribute takes the pointer without calling the copy function, yet releases it when
        // destroyed, so it needs a reference of its own. For "1121" the box of 1 reaches four:
        // three attributes and the array.
        g_atomic_rc_box_acquire(digits[d]);
        shape->start_index = static_cast<guint>(at);
        shape->end_index = static_cast<guint>(at + 1);
        pango_attr_list_insert(attributes, shape);
    }
    // Drops the array's references; boxes of digits that the text lacks are freed here.
    for (DigitGlyph* digit : digits) {
        releaseDigitGlyph(digit);
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
}

void keepEllipsesPlain(PangoLayout* layout) {
    if (!pango_layout_is_ellipsized(layout)) {
        return;
    }
    // The writable lines: Pango then measures them afresh rather than from its cache.
    for (GSList* line = pango_layout_get_lines(layout); line != nullptr; line = line->next) {
        for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run != nullptr;
             run = run->next) {
            PangoAnalysis& analysis = static_cast<PangoGlyphItem*>(run->data)->item->analysis;
            if ((analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) == 0) {
                continue;
            }
            GSList* kept = nullptr;
            for (GSList* item = analysis.extra_attrs; item != nullptr; item = item->next) {
                auto* attribute = static_cast<PangoAttribute*>(item->data);
                if (attribute->klass->type == PANGO_ATTR_SHAPE) {
                    pango_attribute_destroy(attribute);
                } else {
                    kept = g_slist_prepend(kept, attribute);
                }
            }
            // Frees the links only: each attribute was either destroyed or moved to kept.
            // Prepending built that list backwards, so reversing restores the order.
            g_slist_free(analysis.extra_attrs);
            analysis.extra_attrs = g_slist_reverse(kept);
        }
    }
}

void drawEqualDigitsWith(PangoContext* context) {
    // No user data is needed, since each shape carries its own glyph.
    pango_cairo_context_set_shape_renderer(context, drawDigitGlyph, nullptr, nullptr);
}

} // namespace tirelo
