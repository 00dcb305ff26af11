// The quick decoder for plain PNGs against the general one: wherever the quick one gives a
// picture it must be the general one's, pixel for pixel, and it must refuse whatever the
// general one refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "toolkit/picture.h"
#include "toolkit/png_decoders.h"

namespace tirelo {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(TIRELO_FIXTURES) / "png";

using testing::readBytes;

std::optional<DecodedPng> quick(const std::vector<std::byte>& file) {
    return decodePlainPng(file, Picture::maxSide);
}

std::optional<DecodedPng> general(const std::vector<std::byte>& file) {
    return decodeAnyPng(file, Picture::maxSide, Picture::maxChunkBytes);
}

// Whether the quick decoder agrees with the general one on `file`; says how when it does not.
::testing::AssertionResult agree(const std::vector<std::byte>& file) {
    const std::optional<DecodedPng> fast = quick(file);
    if (!fast) {
        return ::testing::AssertionSuccess();
    }
    const std::optional<DecodedPng> reference = general(file);
    if (!reference) {
        return ::testing::AssertionFailure()
               << "the quick decoder read a file the general one refuses";
    }
    if (fast->width != reference->width || fast->height != reference->height) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    const auto [mine, theirs] =
        std::mismatch(fast->pixels.begin(), fast->pixels.end(), reference->pixels.begin());
    if (mine != fast->pixels.end()) {
        return ::testing::AssertionFailure() << "pixel " << (mine - fast->pixels.begin()) << ": "
                                             << std::hex << *mine << " instead of " << *theirs;
    }
    return ::testing::AssertionSuccess();
}

std::vector<fs::path> plainFixtures() {
    return {fixtures / "plain-rgba-filters.png", fixtures / "plain-rgb-filters.png",
            fixtures / "plain-rgb-few-levels.png", fixtures / "plain-rgba-stored.png"};
}

TEST(PlainPng, ReadsEveryFilterOfRgbAndRgbaAsTheGeneralDecoderDoes) {
    for (const fs::path& path : plainFixtures()) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<std::byte> file = readBytes(path);
        const std::optional<DecodedPng> fast = quick(file);
        ASSERT_TRUE(fast.has_value()) << "a plain file must take the quick road";
        EXPECT_TRUE(agree(file));
    }
}

// Every cut and every single-bit change of a plain file: each one is refused by both, or read
// by the quick decoder exactly as by the general one, or left to the general one.
TEST(PlainPng, AgreesWithTheGeneralDecoderOnEveryCutAndFlippedBit) {
    for (const fs::path& path : plainFixtures()) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<std::byte> file = readBytes(path);
        for (std::size_t size = 0; size < file.size(); ++size) {
            const std::vector<std::byte> cut(file.begin(),
                                             file.begin() + static_cast<std::ptrdiff_t>(size));
            ASSERT_FALSE(quick(cut).has_value()) << "cut at " << size;
        }
        for (std::size_t at = 0; at < file.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                std::vector<std::byte> changed = file;
                changed[at] ^= std::byte{static_cast<unsigned char>(1u << bit)};
                ASSERT_TRUE(agree(changed)) << "byte " << at << ", bit " << bit;
            }
        }
    }
}

TEST(PlainPng, AgreesWithTheGeneralDecoderOnThePngSuiteAndTheCrashers) {
    for (const char* folder : {"pngsuite", "crashers"}) {
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(fixtures / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".png") {
                continue;
            }
            SCOPED_TRACE(entry.path().filename().string());
            const std::vector<std::byte> file = readBytes(entry.path());
            EXPECT_TRUE(agree(file));
        }
    }
}

// Files the quick decoder leaves to the general one although they are valid.
TEST(PlainPng, LeavesOtherFormsToTheGeneralDecoder) {
    const std::vector<std::byte> plain = readBytes(fixtures / "plain-rgb-filters.png");
    ASSERT_TRUE(quick(plain).has_value());

    // An ancillary chunk between IHDR (which ends at byte 33) and IDAT: tEXt "a\0b".
    std::vector<std::byte> withText(plain.begin(), plain.begin() + 33);
    const unsigned char text[] = {0,   0, 0,   3,    't',  'E',  'X', 't',
                                  'a', 0, 'b', 0xDC, 0x49, 0xA2, 0x3B};
    for (unsigned char c : text) {
        withText.push_back(std::byte{c});
    }
    withText.insert(withText.end(), plain.begin() + 33, plain.end());
    ASSERT_TRUE(general(withText).has_value()) << "the fixture itself is wrong";
    EXPECT_FALSE(quick(withText).has_value());

    // Bytes after IEND.
    std::vector<std::byte> trailing = plain;
    trailing.push_back(std::byte{0});
    EXPECT_FALSE(quick(trailing).has_value());

    // A picture wider than allowed.
    EXPECT_FALSE(decodePlainPng(plain, 10).has_value());
}

} // namespace
} // namespace tirelo
