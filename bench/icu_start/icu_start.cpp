// What ICU costs the first time a process uses it, as the text engine uses it: a line break
// iterator, a grapheme iterator, a bidi paragraph, a script and an emoji property lookup, then
// the same again once warm. Prints one line per step: its name, wall time in milliseconds and the
// resident memory it added in KiB. scripts/bench.sh runs it in fresh processes and takes medians.

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long residentKib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::atol(line + 6);
        }
    }
    std::fclose(status);
    return kib;
}

// A paragraph of the sample's kind: Latin with digits and a minus sign.
const std::u16string paragraph = u"Loyer appartement dans 3 j \u2212890 \u20AC";

int breaks(UBreakIteratorType type) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator =
        ubrk_open(type, "", paragraph.data(), static_cast<int32_t>(paragraph.size()), &status);
    int count = 0;
    for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
        ++count;
    }
    ubrk_close(iterator);
    return U_SUCCESS(status) ? count : -1;
}

int bidiLevel() {
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, paragraph.data(), static_cast<int32_t>(paragraph.size()), UBIDI_DEFAULT_LTR,
                  nullptr, &status);
    const int level = ubidi_getParaLevel(bidi);
    ubidi_close(bidi);
    return U_SUCCESS(status) ? level : -1;
}

int script() {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(0x05D0, &status);
}

int emoji() {
    return u_hasBinaryProperty(0x2764, UCHAR_EMOJI_PRESENTATION) +
           u_hasBinaryProperty(0x1F44D, UCHAR_EMOJI_MODIFIER_BASE);
}

template <class Step> void measure(const char* name, Step step) {
    const long before = residentKib();
    const auto start = std::chrono::steady_clock::now();
    const int result = step();
    const auto end = std::chrono::steady_clock::now();
    const long after = residentKib();
    std::printf("%s %.4f %ld %d\n", name,
                std::chrono::duration<double, std::milli>(end - start).count(), after - before,
                result);
}

} // namespace

int main() {
    for (const char* round : {"cold", "warm"}) {
        const std::string prefix(round);
        measure((prefix + "-line-breaks").c_str(), [] { return breaks(UBRK_LINE); });
        measure((prefix + "-graphemes").c_str(), [] { return breaks(UBRK_CHARACTER); });
        measure((prefix + "-bidi").c_str(), bidiLevel);
        measure((prefix + "-script").c_str(), script);
        measure((prefix + "-emoji-property").c_str(), emoji);
    }
    return 0;
}
