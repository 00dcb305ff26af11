/*
 * Decodes PNG files from the fixture folder and PNGs built in memory, and checks the resulting
 * pictures or the null pointer that stands for a refusal. Fixtures are read into bytes and passed
 * to Picture::decodePng, mostly through load, and the expected sizes come from the file's own
 * header or from a twin image. For sizes that no fixture covers, greyRows makes the filtered rows
 * and greyPng wraps them in a zlib stream and chunks with correct checksums, so that a refusal can
 * be put down to the size alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "toolkit/picture.h"

namespace tirelo {
namespace {

namespace fs = std::filesystem;

const fs::path pngFolder = fs::path(TIRELO_FIXTURES) / "png";

using testing::readBytes;

// The file's bytes are freed on return, so the picture must not refer to them. A refused file
// gives null, which callers check before use.
std::shared_ptr<const Picture> load(const fs::path& path) {
    const std::vector<std::byte> bytes = readBytes(path);
    return Picture::decodePng(bytes);
}

// Does no bounds check: the caller must have at least four bytes from `at` on.
std::uint32_t bigEndian32(const std::vector<std::byte>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | std::to_integer<std::uint32_t>(bytes[at + i]);
    }
    return value;
}

std::vector<fs::path> pngsIn(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            paths.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps runs and their failure traces
    // comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// --- A minimal PNG writer for hand-made headers --------------------------------------------

std::uint32_t crc32(const std::vector<std::uint8_t>& data, std::size_t from) {
    // Bitwise CRC-32, lowest bit first, starting from all ones and inverted at the end, as PNG
    // requires for its chunks.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction turns the low bit into a mask, all ones for 1 and zero for 0, so the
            // polynomial is applied only when a set bit is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The shift has to be signed: the loop ends when it passes from 0 to -8.
void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The length counts the data alone, while the CRC covers type and data but not the length. That is
// why both are first joined in one buffer. `type` must have at least four characters.
void putChunk(std::vector<std::uint8_t>& png, const char* type,
              const std::vector<std::uint8_t>& data) {
    putBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putBigEndian32(png, crc32(typed, 0));
}

// An 8-bit greyscale PNG of width × height whose image data is `rows` (already filtered),
// stored uncompressed in one zlib stream.
std::vector<std::byte> greyPng(std::uint32_t width, std::uint32_t height,
                               const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian32(header, width);
    putBigEndian32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0}); // depth 8, greyscale, no interlace
    putChunk(png, "IHDR", header);

    // The two-byte zlib header. Read as one big-endian number it is 30721, a multiple of 31, which
    // zlib checks.
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    std::size_t at = 0;
    // A stored block has a 16-bit length, so longer data is split: 100001 bytes become blocks of
    // 65535 and 34466. The loop runs at least once, so empty data still gets its final block.
    do {
        const std::size_t length = std::min<std::size_t>(rows.size() - at, 65535);
        const bool last = at + length == rows.size();
        // The lowest bit marks the last block and the next two, zero, mean stored. The remaining
        // bits pad to the byte boundary where the length begins.
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length is repeated with its bits inverted, low byte first, and a decoder compares
        // the two.
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                    rows.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < rows.size());
    // Adler-32 over the uncompressed rows, filter bytes included. `b` adds up the successive
    // values of `a`, so `a` must be updated first.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian32(zlib, b << 16 | a);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", {});

    std::vector<std::byte> bytes(png.size());
    std::transform(png.begin(), png.end(), bytes.begin(),
                   [](std::uint8_t c) { return std::byte(c); });
    return bytes;
}

// Unfiltered rows of a given grey level.
std::vector<std::uint8_t> greyRows(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
    std::vector<std::uint8_t> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter type, 0 for none, so a row takes width + 1 bytes.
        rows.push_back(0);
        rows.insert(rows.end(), width, level);
    }
    return rows;
}

// --- The PNG suite ---------------------------------------------------------------------------

TEST(PictureDecode, EveryPngSuiteImageLoadsWithItsHeaderSize) {
    const std::vector<fs::path> paths = pngsIn(pngFolder / "pngsuite");
    // Guards against an incomplete fixture folder, with which the loop would pass after checking
    // little.
    ASSERT_GT(paths.size(), 40u);
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<std::byte> bytes = readBytes(path);
        const auto picture = Picture::decodePng(bytes);
        if (path.filename().string().starts_with("x")) {
            EXPECT_EQ(picture, nullptr) << "deliberately corrupt";
            continue;
        }
        ASSERT_NE(picture, nullptr);
        // The width follows the 8-byte signature and the 4-byte length and type of IHDR, at offset
        // 16; the height comes next, at 20.
        EXPECT_EQ(picture->width(), static_cast<int>(bigEndian32(bytes, 16)));
        EXPECT_EQ(picture->height(), static_cast<int>(bigEndian32(bytes, 20)));
        // Four bytes a pixel and no padding between rows, which the comparison of interlaced twins
        // relies on.
        EXPECT_EQ(picture->stride(), picture->width() * 4);
    }
}

// The top-right 0xFFFFFFE0 differs from white only in blue, so swapped red and blue would show,
// and four different corners would reveal flipped rows or columns.
TEST(PictureDecode, CornerPixelsArePremultipliedArgb) {
    struct Case {
        const char* file;
        std::array<std::uint32_t, 4> corners; // top-left, top-right, bottom-left, bottom-right
    };
    const Case cases[] = {
        {"basn2c08.png", {0xFFFFFFFF, 0xFFFFFFE0, 0xFF1F1F1F, 0xFF000000}},
        {"ibasn2c08.png", {0xFFFFFFFF, 0xFFFFFFE0, 0xFF1F1F1F, 0xFF000000}},
        {"ftp0n2c08.png", {0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F}},
        // RGBA: fully transparent on the left, opaque on the right.
        {"basn6a08.png", {0x00000000, 0xFFFF0008, 0x00000000, 0xFF0020FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto picture = load(pngFolder / "pngsuite" / c.file);
        ASSERT_NE(picture, nullptr);
        const int right = picture->width() - 1;
        const int bottom = picture->height() - 1;
        EXPECT_EQ(picture->pixel(0, 0), c.corners[0]);
        EXPECT_EQ(picture->pixel(right, 0), c.corners[1]);
        EXPECT_EQ(picture->pixel(0, bottom), c.corners[2]);
        EXPECT_EQ(picture->pixel(right, bottom), c.corners[3]);
    }
}

TEST(PictureDecode, ColourComponentsNeverExceedAlpha) {
    // Premultiplied pixels: each colour component is at most the alpha, for every image with
    // transparency (alpha channels and tRNS chunks alike).
    for (const char* file : {"basn4a08.png", "basn6a16.png", "ftbbn2c16.png", "ftbwn3p08.png"}) {
        SCOPED_TRACE(file);
        const auto picture = load(pngFolder / "pngsuite" / file);
        ASSERT_NE(picture, nullptr);
        // An image decoded as fully opaque would satisfy the limits below trivially, so at least
        // one pixel with an alpha under 255 is required.
        bool sawTransparency = false;
        for (int y = 0; y < picture->height(); ++y) {
            for (int x = 0; x < picture->width(); ++x) {
                const std::uint32_t p = picture->pixel(x, y);
                const std::uint32_t alpha = p >> 24;
                sawTransparency = sawTransparency || alpha < 255;
                ASSERT_LE((p >> 16) & 0xFF, alpha);
                ASSERT_LE((p >> 8) & 0xFF, alpha);
                ASSERT_LE(p & 0xFF, alpha);
            }
        }
        EXPECT_TRUE(sawTransparency);
    }
}

TEST(PictureDecode, InterlacedImagesMatchTheirPlainTwins) {
    for (const char* file :
         {"basn0g08.png", "basn0g16.png", "basn3p08.png", "basn4a16.png", "basn6a08.png"}) {
        SCOPED_TRACE(file);
        const auto plain = load(pngFolder / "pngsuite" / file);
        const auto interlaced = load(pngFolder / "pngsuite" / (std::string("i") + file));
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(interlaced, nullptr);
        ASSERT_EQ(plain->width(), interlaced->width());
        ASSERT_EQ(plain->height(), interlaced->height());
        // Walks all rows as one run of width × height pixels. The sizes are asserted equal first
        // because std::equal takes no end for the second range.
        EXPECT_TRUE(std::equal(plain->pixels(), plain->pixels() + plain->width() * plain->height(),
                               interlaced->pixels()));
    }
}

// --- Hostile and broken input ----------------------------------------------------------------

TEST(PictureDecode, HostileFilesFinishQuickly) {
    const std::vector<fs::path> paths = pngsIn(pngFolder / "crashers");
    ASSERT_FALSE(paths.empty());
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const auto started = std::chrono::steady_clock::now();
        const auto picture = load(path);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // Generous: a hang or a multi-gigabyte allocation would take far longer.
        EXPECT_LT(elapsed, std::chrono::seconds(5));
        // Refusing and decoding are both acceptable here; a picture that is returned must still
        // have a width within the limit.
        if (picture) {
            EXPECT_GT(picture->width(), 0);
            EXPECT_LE(picture->width(), static_cast<int>(Picture::maxSide));
        }
    }
}

TEST(PictureDecode, HandMadeImageDecodes) {
    // The rows are 00 40 40 40, twice. The pixel checked is the last one, with the grey level
    // copied to all three colours and full alpha.
    const auto picture = Picture::decodePng(greyPng(3, 2, greyRows(3, 2, 0x40)));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 3);
    EXPECT_EQ(picture->height(), 2);
    EXPECT_EQ(picture->pixel(2, 1), 0xFF404040u);
}

TEST(PictureDecode, SidesAreLimitedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        bool loads;
    };
    // Each image carries complete, valid data for its size, so only the side limit can make a row
    // fail to load.
    const Case cases[] = {
        {"widest allowed", Picture::maxSide, 1, true},
        {"tallest allowed", 1, Picture::maxSide, true},
        {"one column too wide", Picture::maxSide + 1, 1, false},
        {"one row too tall", 1, Picture::maxSide + 1, false},
        // A side this long would cost a render seconds and hundreds of MB, for a mascot drawn
        // at a few hundred pixels.
        {"a side of 8192", 8192, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture =
            Picture::decodePng(greyPng(c.width, c.height, greyRows(c.width, c.height, 7)));
        EXPECT_EQ(picture != nullptr, c.loads);
    }

    // 100000 × 100000 would need 40 GB: refused from the header alone. The image data is a
    // single row, so a decoder that tried would also fail, but only after the allocation.
    const auto huge = Picture::decodePng(greyPng(100000, 100000, greyRows(100000, 1, 0)));
    EXPECT_EQ(huge, nullptr);
}

TEST(PictureDecode, TruncatedOrDamagedFilesGiveNothing) {
    const std::vector<std::byte> good = readBytes(pngFolder / "pngsuite" / "basn2c08.png");
    ASSERT_NE(Picture::decodePng(good), nullptr);

    EXPECT_EQ(Picture::decodePng({}), nullptr);
    // The cuts fall inside the signature, right after it, after IHDR (8 + 25 bytes), midway, one
    // byte before the 12-byte IEND chunk and exactly before it. The last one shows that a file
    // with all its image data but no IEND is refused too.
    for (std::size_t length : {std::size_t{7}, std::size_t{8}, std::size_t{33}, good.size() / 2,
                               good.size() - 13, good.size() - 12}) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        EXPECT_EQ(Picture::decodePng(std::span(good).first(length)), nullptr);
    }

    // A flipped byte inside the image data breaks the chunk's CRC.
    std::vector<std::byte> damaged = good;
    // XOR with a value other than zero changes the byte whatever it held.
    damaged[good.size() / 2] ^= std::byte{0x5A};
    EXPECT_EQ(Picture::decodePng(damaged), nullptr);

    // Checksums are checked, of chunks (CRC) and of the compressed stream (Adler-32).
    EXPECT_EQ(load(pngFolder / "crashers" / "badcrc.png"), nullptr);
    EXPECT_EQ(load(pngFolder / "crashers" / "badadler.png"), nullptr);

    // Longer than the 8-byte PNG signature, so it is refused for its content and not for being
    // short.
    const std::string text = "GIF89a not a png at all";
    std::vector<std::byte> notPng(text.size());
    std::transform(text.begin(), text.end(), notPng.begin(), [](char c) { return std::byte(c); });
    EXPECT_EQ(Picture::decodePng(notPng), nullptr);
}

} // namespace
} // namespace tirelo
