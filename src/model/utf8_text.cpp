#include "utf8_text.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <utf8proc.h>

#include "model/widget_data.h"

namespace tirelo {
namespace {

const utf8proc_uint8_t* bytesOf(std::string_view text) {
    return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

struct FreeDeleter {
    void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};
using NormalizedText = std::unique_ptr<utf8proc_uint8_t, FreeDeleter>;

// The NFC form of `text`, or nothing when it is not valid UTF-8 (or memory ran out).
// The length is passed explicitly, so texts holding U+0000 are normalized whole.
NormalizedText toNfc(std::string_view text, utf8proc_ssize_t& length) {
    utf8proc_uint8_t* result = nullptr;
    length = utf8proc_map(bytesOf(text), static_cast<utf8proc_ssize_t>(text.size()), &result,
                          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (length < 0) {
        return nullptr;
    }
    return NormalizedText(result);
}

} // namespace

bool isValidUtf8(std::string_view text) {
    const auto* bytes = bytesOf(text);
    auto remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &codepoint);
        if (used <= 0 || codepoint < 0) {
            return false;
        }
        bytes += used;
        remaining -= used;
    }
    return true;
}

bool canonicallyEqual(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    // No ASCII text has another canonically equivalent spelling made of ASCII alone.
    if (isAscii(a) && isAscii(b)) {
        return false;
    }
    utf8proc_ssize_t lengthA = 0;
    utf8proc_ssize_t lengthB = 0;
    const NormalizedText nfcA = toNfc(a, lengthA);
    const NormalizedText nfcB = toNfc(b, lengthB);
    if (!nfcA || !nfcB) {
        return false; // a text that is not UTF-8 equals only its own bytes
    }
    return std::string_view(reinterpret_cast<const char*>(nfcA.get()),
                            static_cast<std::size_t>(lengthA)) ==
           std::string_view(reinterpret_cast<const char*>(nfcB.get()),
                            static_cast<std::size_t>(lengthB));
}

} // namespace tirelo
