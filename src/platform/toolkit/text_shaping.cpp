#include "text_shaping.h"

#include <algorithm>

#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace tirelo {

namespace {

struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
using Buffer = std::unique_ptr<hb_buffer_t, BufferDeleter>;

// The language a script is shaped in when the text says none (each face's local forms follow
// it); Han and kana follow the face chosen for Han.
const char* languageOf(UScriptCode script) {
    static const char* const hanLanguages[] = {"ja", "ko", "zh-cn", "zh-tw", "zh-hk"};
    switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_BOPOMOFO:
        return hanLanguages[hanFaceIndex()];
    case USCRIPT_HANGUL:
        return "ko";
    case USCRIPT_ARABIC:
        return "ar";
    case USCRIPT_HEBREW:
        return "he";
    case USCRIPT_THAI:
        return "th";
    case USCRIPT_DEVANAGARI:
        return "hi";
    default:
        return "en";
    }
}

hb_script_t hbScript(UScriptCode script) {
    return hb_script_from_string(uscript_getShortName(script), -1);
}

// The paragraph as HarfBuzz is given it. A tab is shaped as a space (the line widens it to its
// tab stop); a character that draws nothing as a zero-width non-joiner (or, outside the basic
// plane, a tag character), which HarfBuzz draws as nothing and which, like a control, joins no
// letters: without this they would be drawn as the face's missing-glyph box. Each keeps its
// length in UTF-16, so clusters stay offsets in the paragraph.
std::u16string shapedText(const std::u16string& paragraph, std::size_t start, std::size_t end) {
    // Most texts hold no such character: code units that cannot be one of them are skipped
    // without decoding.
    const auto mayDrawNothing = [](char16_t unit) {
        return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) ||
               (unit >= 0xFDD0 && unit <= 0xFDEF) || unit >= 0xFFFE ||
               (U16_IS_TRAIL(unit) && (unit & 0x3FE) == 0x3FE);
    };
    if (std::none_of(paragraph.begin() + static_cast<std::ptrdiff_t>(start),
                     paragraph.begin() + static_cast<std::ptrdiff_t>(end), mayDrawNothing)) {
        return {};
    }
    std::u16string text;
    for (std::size_t at = start; at < end;) {
        const std::size_t from = at;
        UChar32 c = 0;
        U16_NEXT(paragraph.data(), at, end, c);
        if (c != u'\t' && !drawsNothing(static_cast<char32_t>(c))) {
            continue;
        }
        if (text.empty()) {
            text = paragraph;
        }
        if (c == u'\t') {
            text[from] = u' ';
        } else if (at - from == 1) {
            text[from] = u'\u200C';
        } else {
            text.replace(from, 2, u"\U000E0001");
        }
    }
    return text;
}

const hb_feature_t tabular{HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START,
                           HB_FEATURE_GLOBAL_END};

} // namespace

DigitBoxes digitBoxes(const FontFace& face, int scale) {
    Buffer buffer(hb_buffer_create());
    hb_buffer_add_utf8(buffer.get(), "0123456789", 10, 0, 10);
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), HB_SCRIPT_COMMON);
    hb_buffer_set_language(buffer.get(), hb_language_from_string("en", -1));
    hb_shape(face.font(scale), buffer.get(), &tabular, 1);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    DigitBoxes boxes;
    for (unsigned i = 0; i < count; ++i) {
        if (infos[i].cluster < 10) {
            boxes.glyphs[infos[i].cluster] = {infos[i].codepoint, positions[i].x_advance,
                                              positions[i].x_offset, -positions[i].y_offset, 0};
        }
    }
    for (const Glyph& glyph : boxes.glyphs) {
        boxes.width = std::max(boxes.width, glyph.advance);
    }
    return boxes;
}

GlyphRun shape(const std::u16string& paragraph, const TextItem& item, std::size_t start,
               std::size_t end, int scale, bool tabularFigures, const DigitBoxes* boxes,
               std::vector<bool>* unsafeToBreak) {
    GlyphRun run{item.face, scale, start, end, item.level, {}, 0};
    if (item.digitBox && boxes != nullptr) {
        const auto digit = static_cast<std::size_t>(paragraph[start] - u'0');
        Glyph glyph = boxes->glyphs[digit];
        glyph.xOffset += (boxes->width - glyph.advance) / 2;
        glyph.advance = boxes->width;
        glyph.cluster = static_cast<std::uint32_t>(start);
        run.glyphs.push_back(glyph);
        run.width = boxes->width;
        run.digitBox = true;
        if (unsafeToBreak != nullptr) {
            unsafeToBreak->assign(1, false);
        }
        return run;
    }
    const std::u16string substituted = shapedText(paragraph, start, end);
    const std::u16string& text = substituted.empty() ? paragraph : substituted;
    // One buffer per thread, emptied for each run, keeps its memory from run to run.
    thread_local const Buffer buffer(hb_buffer_create());
    hb_buffer_clear_contents(buffer.get());
    hb_buffer_set_flags(buffer.get(),
                        static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(start),
                        static_cast<int>(end - start));
    hb_buffer_set_direction(buffer.get(),
                            item.level % 2 != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), hbScript(item.script));
    hb_buffer_set_language(buffer.get(), hb_language_from_string(languageOf(item.script), -1));
    hb_shape(item.face->font(scale), buffer.get(), tabularFigures ? &tabular : nullptr,
             tabularFigures ? 1 : 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    run.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        run.glyphs.push_back({infos[i].codepoint, positions[i].x_advance, positions[i].x_offset,
                              -positions[i].y_offset, infos[i].cluster});
        run.width += positions[i].x_advance;
    }
    if (unsafeToBreak != nullptr) {
        unsafeToBreak->resize(count);
        for (unsigned i = 0; i < count; ++i) {
            (*unsafeToBreak)[i] =
                (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        }
    }
    return run;
}

LineMetrics lineMetrics(const FontFace& face, int scale) {
    hb_font_extents_t extents{};
    hb_font_get_extents_for_direction(face.font(scale), HB_DIRECTION_LTR, &extents);
    return {extents.ascender, extents.ascender - extents.descender};
}

} // namespace tirelo
