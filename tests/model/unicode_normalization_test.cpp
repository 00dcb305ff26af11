// Canonical equality against the Unicode Consortium's NormalizationTest.txt, which Debian's
// unicode-data package installs compressed.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/widget_data.h"

namespace tirelo {
namespace {

constexpr const char* normalizationTest = "/usr/share/unicode/NormalizationTest.txt.bz2";

// Returns an empty text when the pipe can't be opened or bzcat writes nothing, for example because
// the file or the program is absent. The shell's error output is discarded, since the test reports
// that case itself as a skip.
std::string readCompressed(const char* path) {
    std::string text;
    FILE* pipe = popen((std::string("bzcat '") + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[1 << 16];
    // Appends just the n bytes read, as the last block is usually shorter than the buffer; a read
    // of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    pclose(pipe);
    return text;
}

// Expects a valid Unicode code point and does not check for it. Each branch puts the high bits in
// the lead byte and six bits in each following byte: 1E0A takes the three-byte branch and gives E1
// B8 8A.
void appendUtf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Code points beyond the basic plane need four bytes: 1D15E gives F0 9D 85 9E.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// "1E0A 0323;1E0C 0307;..." gives the first five columns as UTF-8 texts.
std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> texts;
    std::istringstream fields(line);
    std::string field;
    // The count is tested before the next field is read, so the comment after the fifth column is
    // never parsed as hexadecimal. A line with fewer fields gives fewer texts, and the caller
    // skips it.
    while (texts.size() < 5 && std::getline(fields, field, ';')) {
        std::string text;
        std::istringstream codes(field);
        std::string code;
        while (codes >> code) {
            // A column can hold several code points separated by spaces; they are joined into one
            // text. A token that doesn't start as a hexadecimal number makes stoul throw.
            appendUtf8(text, std::stoul(code, nullptr, 16));
        }
        texts.push_back(text);
    }
    return texts;
}

// Makes texts that look alike on screen distinguishable in failure messages: é as one code point
// prints C3 A9, and as e with a combining accent 65 CC 81.
std::string hex(const std::string& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative, and without the cast they would
        // index outside the digits.
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
        out += ' ';
    }
    return out;
}

TEST(UnicodeNormalizationTest, ColumnsThatAreCanonicallyEquivalentCompareEqual) {
    const std::string file = readCompressed(normalizationTest);
    if (file.empty()) {
        GTEST_SKIP() << normalizationTest << " not readable (install unicode-data and bzip2)";
    }
    std::istringstream lines(file);
    std::string line;
    int checked = 0;
    int unequalPairs = 0;
    int failures = 0;
    const auto expect = [&](const std::string& a, const std::string& b, bool equal,
                            const std::string& what) {
        // The counter goes up only on a mismatch, and just the first ten are printed. Later ones
        // are still counted, so the final check on failures sees the full number without flooding
        // the log.
        if (canonicallyEqual(a, b) != equal && ++failures <= 10) {
            ADD_FAILURE() << what << (equal ? " should be equal: " : " should differ: ") << hex(a)
                          << "| " << hex(b);
        }
    };
    while (std::getline(lines, line)) {
        // Lines starting with # are comments and those starting with @ mark the parts of the file;
        // neither holds test columns.
        if (line.empty() || line[0] == '#' || line[0] == '@') {
            continue;
        }
        const std::vector<std::string> c = columns(line);
        if (c.size() != 5) {
            continue;
        }
        // c1, c2 (NFC), c3 (NFD) are one canonical class; c4 (NFKC) and c5 (NFKD) another.
        expect(c[0], c[1], true, "c1/c2");
        expect(c[0], c[2], true, "c1/c3");
        expect(c[1], c[2], true, "c2/c3");
        expect(c[3], c[4], true, "c4/c5");
        // Where the compatibility form is another text, it is not canonically equivalent.
        if (c[1] != c[3]) {
            // The ligature U+FB01 is such a case: its canonical forms stay as they are, while its
            // compatibility forms are the two letters f and i. This guards against an
            // implementation that folds too much, which the equality checks above would let
            // through.
            expect(c[0], c[3], false, "c1/c4");
            expect(c[2], c[4], false, "c3/c5");
            ++unequalPairs;
        }
        ++checked;
    }
    // These floors keep the test from passing on a truncated or differently laid out file, where
    // few lines would yield five columns and no mismatch could be found.
    EXPECT_GT(checked, 10000);
    EXPECT_GT(unequalPairs, 1000);
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace tirelo
