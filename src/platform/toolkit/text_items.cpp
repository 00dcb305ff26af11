#include "text_items.h"

#include <algorithm>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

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
// never chosen just to draw a space, a control, a noncharacter or a variation selector; visible
// format characters of the Arabic block are the exception.
bool takesNeighbourFace(UChar32 c) {
    if (drawsNothing(static_cast<char32_t>(c))) {
        return true;
    }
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

UScriptCode scriptOf(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status);
}

// Whether the common character `c` may join a run of `script`: Unicode names the scripts some
// are used with (Script_Extensions: "،" goes with Arabic, Syriac, Thaana...), the others go with
// every script.
bool mayJoin(UChar32 c, UScriptCode script) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode first = USCRIPT_COMMON;
    const int count = uscript_getScriptExtensions(c, &first, 1, &status);
    return (count == 1 && !isRealScript(first)) || uscript_hasScript(c, script);
}

// The first script `c` is used with (its first Script_Extensions entry).
UScriptCode firstExtension(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode first = USCRIPT_COMMON;
    uscript_getScriptExtensions(c, &first, 1, &status);
    return first;
}

// Each character's script, with common and inherited characters (spaces, digits, punctuation,
// marks) taking the script of the text before them, or at the start the script that follows. A
// common character that Unicode gives only to some scripts joins the text before it when that
// is of one of them, else the text after it, else the first of its scripts; the common
// characters after it follow it.
std::vector<UScriptCode> resolvedScripts(const std::vector<CodePoint>& points) {
    std::vector<UScriptCode> scripts(points.size(), USCRIPT_COMMON);
    std::vector<UScriptCode> following(points.size() + 1, USCRIPT_COMMON);
    for (std::size_t i = points.size(); i-- > 0;) {
        scripts[i] = scriptOf(points[i].c);
        following[i] = isRealScript(scripts[i]) ? scripts[i] : following[i + 1];
    }
    UScriptCode current = following[0];
    for (std::size_t i = 0; i < points.size(); ++i) {
        const UChar32 c = points[i].c;
        const UScriptCode own = scripts[i];
        if (isRealScript(own)) {
            current = own;
        }
        scripts[i] = current;
        // No ASCII character is given to particular scripts.
        if (own == USCRIPT_COMMON && c >= 0x80 && !mayJoin(c, current)) {
            current = mayJoin(c, following[i + 1]) ? following[i + 1] : firstExtension(c);
            scripts[i] = current;
        }
    }
    return scripts;
}

// The face that draws `c`, a character that chooses its own: the primary face when it has it,
// else the face of its script, a common character's being the script of the run it sits in;
// null when no face has it.
const FontFace* faceOf(UChar32 c, UScriptCode runScript, const FontFace& primary,
                       Font::Weight weight, bool emoji) {
    const auto character = static_cast<char32_t>(c);
    if (primary.hasCharacter(character)) {
        return &primary;
    }
    const UScriptCode own = scriptOf(c);
    return fallbackFace(std::u32string_view(&character, 1), isRealScript(own) ? own : runScript,
                        weight, emoji);
}

// Moves each grapheme whose face lacks one of its combining marks to a face that has the base
// and every mark (the base's script's face, then the fallback faces), so that a mark is drawn
// where it belongs rather than as a box after its letter.
void keepMarksWithTheirBase(const std::vector<CodePoint>& points,
                            const std::vector<UScriptCode>& scripts, Font::Weight weight,
                            std::vector<const FontFace*>& faces) {
    for (std::size_t base = 0; base < points.size(); ++base) {
        std::size_t end = base + 1;
        while (end < points.size() && isMark(points[end].c)) {
            ++end;
        }
        if (end == base + 1) {
            continue; // no mark
        }
        // Variation selectors and the like are marks that no face needs to have.
        std::u32string cluster;
        for (std::size_t i = base; i < end; ++i) {
            if (!u_hasBinaryProperty(points[i].c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
                cluster += static_cast<char32_t>(points[i].c);
            }
        }
        const FontFace* face = faces[base];
        if (face != nullptr && !face->isColor() && !face->hasCharacters(cluster)) {
            if (const FontFace* found = fallbackFace(cluster, scripts[base], weight, false)) {
                std::fill(faces.begin() + static_cast<std::ptrdiff_t>(base),
                          faces.begin() + static_cast<std::ptrdiff_t>(end), found);
            }
        }
        base = end - 1;
    }
}

} // namespace

bool drawsNothing(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    return (control && c != u'\t') || (noncharacter && c <= 0x10FFFF);
}

std::string drawnText(std::string_view text) {
    std::string drawn;
    drawn.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        const int32_t from = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || !drawsNothing(static_cast<char32_t>(c))) {
            drawn.append(
                text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(at - from)));
        }
    }
    return drawn;
}

std::vector<TextItem> itemize(const std::u16string& paragraph, const ItemStyle& style,
                              int& baseLevel) {
    const std::vector<UBiDiLevel> levels = bidiLevels(paragraph, baseLevel);
    const std::vector<CodePoint> points = codePoints(paragraph);
    const std::vector<UScriptCode> scripts = resolvedScripts(points);
    const FontFace& primary = *style.primary;

    // Each character's face (null for those that take their neighbours'), and whether it is
    // presented as an emoji.
    std::vector<const FontFace*> faces(points.size(), nullptr);
    std::vector<bool> emojis(points.size(), false);
    bool previousEmoji = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const UChar32 c = points[i].c;
        const UChar32 next = i + 1 < points.size() ? points[i + 1].c : 0;
        const bool emoji =
            previousEmoji && (continuesEmoji(c) || (i > 0 && points[i - 1].c == 0x200D))
                ? true
                : emojiPresentation(c, next);
        previousEmoji = emoji;
        emojis[i] = emoji;
        if (emoji && !continuesEmoji(c)) {
            faces[i] = emojiFace(static_cast<char32_t>(c));
        }
        if (faces[i] == nullptr && !takesNeighbourFace(c)) {
            faces[i] = faceOf(c, scripts[i], primary, style.weight, emoji);
            if (faces[i] == nullptr) {
                faces[i] = &primary; // drawn as the primary face's missing-glyph box
            }
        }
    }
    keepMarksWithTheirBase(points, scripts, style.weight, faces);

    std::vector<TextItem> items;
    bool itemIsEmoji = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FontFace* face = faces[i];
        const bool emoji = emojis[i];
        const bool digitBox = style.equalDigits && isAsciiDigit(points[i].c);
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
