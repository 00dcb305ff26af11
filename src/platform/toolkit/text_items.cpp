#include "text_items.h"

#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace tirelo {

namespace {

struct BidiDeleter {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// Embedding levels of each UTF-16 unit; the base level from the first strong character.
std::vector<UBiDiLevel> bidiLevels(const std::u16string& text, int& baseLevel) {
    std::vector<UBiDiLevel> levels(text.size(), 0);
    baseLevel = 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_open());
    ubidi_setPara(bidi.get(), text.data(), static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR,
                  nullptr, &status);
    if (U_FAILURE(status)) {
        return levels;
    }
    baseLevel = ubidi_getParaLevel(bidi.get());
    const UBiDiLevel* found = ubidi_getLevels(bidi.get(), &status);
    if (U_SUCCESS(status) && found != nullptr) {
        levels.assign(found, found + text.size());
    }
    return levels;
}

bool isMark(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           type == U_COMBINING_SPACING_MARK;
}

// Characters that never choose a face: they take the face of the text around them. A font is
// never chosen just to draw a space, a control or a variation selector; visible format
// characters of the Arabic block are the exception.
bool takesNeighbourFace(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    const bool invisible = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE ||
                           type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
                           (type == U_SPACE_SEPARATOR && c != 0x1680) ||
                           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
    return (invisible && !(c >= 0x600 && c <= 0x6FF)) || isMark(c);
}

// Characters that continue an emoji sequence rather than start one.
bool continuesEmoji(UChar32 c) {
    return c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

// No character before this one is presented as an emoji by default or takes a skin tone
// (Emoji_Presentation, Emoji_Modifier_Base; a test holds this against ICU). The first question
// about an emoji property makes ICU load its emoji data, 0.7 to 0.9 MiB of its code and data in
// memory, which texts without emoji never need.
constexpr UChar32 firstDefaultEmoji = 0x231A;

// Whether `c`, followed by `next`, is presented as an emoji.
bool emojiPresentation(UChar32 c, UChar32 next) {
    if (next == 0xFE0E) {
        return false;
    }
    if (next == 0xFE0F) {
        return u_hasBinaryProperty(c, UCHAR_EMOJI) != 0;
    }
    if (c < firstDefaultEmoji) {
        return false;
    }
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) {
        return true;
    }
    return u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER_BASE) && next >= 0x1F3FB && next <= 0x1F3FF;
}

bool isAsciiDigit(UChar32 c) {
    return c >= '0' && c <= '9';
}

bool isRealScript(UScriptCode script) {
    return script != USCRIPT_COMMON && script != USCRIPT_INHERITED && script != USCRIPT_UNKNOWN;
}

struct CodePoint {
    std::size_t start;
    std::size_t end;
    UChar32 c;
};

std::vector<CodePoint> codePoints(const std::u16string& text) {
    std::vector<CodePoint> points;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        UChar32 c = 0;
        U16_NEXT(text.data(), at, text.size(), c);
        points.push_back({start, at, c});
    }
    return points;
}

// Each character's script, with common and inherited characters (spaces, digits, punctuation,
// marks) taking the script of the text before them, or at the start the script that follows.
std::vector<UScriptCode> resolvedScripts(const std::vector<CodePoint>& points) {
    std::vector<UScriptCode> scripts(points.size(), USCRIPT_COMMON);
    UScriptCode current = USCRIPT_COMMON;
    for (const CodePoint& point : points) {
        UErrorCode status = U_ZERO_ERROR;
        if (const UScriptCode own = uscript_getScript(point.c, &status); isRealScript(own)) {
            current = own;
            break;
        }
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        if (const UScriptCode own = uscript_getScript(points[i].c, &status); isRealScript(own)) {
            current = own;
        }
        scripts[i] = current;
    }
    return scripts;
}

} // namespace

std::vector<TextItem> itemize(const std::u16string& paragraph, const ItemStyle& style,
                              int& baseLevel) {
    const std::vector<UBiDiLevel> levels = bidiLevels(paragraph, baseLevel);
    const std::vector<CodePoint> points = codePoints(paragraph);
    const std::vector<UScriptCode> scripts = resolvedScripts(points);
    const FontFace& primary = primaryFace(style.size, style.weight);

    std::vector<TextItem> items;
    bool itemIsEmoji = false;
    bool previousEmoji = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const UChar32 c = points[i].c;
        const UChar32 next = i + 1 < points.size() ? points[i + 1].c : 0;
        const bool emoji =
            previousEmoji && (continuesEmoji(c) || (i > 0 && points[i - 1].c == 0x200D))
                ? true
                : emojiPresentation(c, next);
        previousEmoji = emoji;
        const bool digitBox = style.equalDigits && isAsciiDigit(c);

        const FontFace* face = nullptr;
        if (emoji && !continuesEmoji(c)) {
            face = emojiFace(static_cast<char32_t>(c));
        }
        if (face == nullptr && !takesNeighbourFace(c)) {
            UErrorCode status = U_ZERO_ERROR;
            face = primary.hasCharacter(static_cast<char32_t>(c))
                       ? &primary
                       : fallbackFace(static_cast<char32_t>(c), uscript_getScript(c, &status),
                                      style.weight, emoji);
            if (face == nullptr) {
                face = &primary; // drawn as the primary face's missing-glyph box
            }
        }

        TextItem* item = items.empty() ? nullptr : &items.back();
        const bool continues = item != nullptr && !digitBox && !item->digitBox &&
                               item->level == levels[points[i].start] &&
                               item->script == scripts[i] && itemIsEmoji == emoji;
        if (continues && (face == nullptr || item->face == nullptr || item->face == face)) {
            if (item->face == nullptr) {
                item->face = face;
            }
            item->end = points[i].end;
            continue;
        }
        items.push_back(
            {points[i].start, points[i].end, face, scripts[i], levels[points[i].start], digitBox});
        itemIsEmoji = emoji;
    }
    for (TextItem& item : items) {
        if (item.face == nullptr) {
            item.face = &primary;
        }
    }
    return items;
}

} // namespace tirelo
