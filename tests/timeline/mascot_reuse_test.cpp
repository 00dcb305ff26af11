/*
 * Rewrites one mascot file again and again and checks which picture loadMascot() hands out after
 * each change. The steps build on each other: the same bytes, other bytes of equal length, a cut
 * file, no file, and the first bytes again. Their order matters, because each step checks that
 * nothing kept from the one before is given out wrongly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit/png_encoder.h"
#include "temp_folder.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

// A 4 × 4 opaque PNG of one colour.
std::string solidPng(std::uint32_t argb) {
    // Sixteen pixels fill the 4 × 4 picture.
    const std::vector<std::uint32_t> pixels(16, argb);
    return *encodePng(pixels.data(), 4, 4, 16);
}

// Every read gives the picture of the bytes on disk now, while unchanged bytes are decoded once.
TEST(MascotReuse, SameBytesShareOnePictureAndAnyChangeIsSeen) {
    const testing::TempFolder folder;
    const DataFolder data = DataFolder::at(folder.path());
    const std::string red = solidPng(0xFFFF0000);
    const std::string blue = solidPng(0xFF0000FF);
    ASSERT_EQ(red.size(), blue.size()) << "the change must not show in the file's size";

    folder.write(mascotFileName, red);
    const SharedPicture first = loadMascot(data);
    ASSERT_NE(first, nullptr);
    // Compares pointers, so a second decoding with equal pixels would fail here.
    EXPECT_EQ(loadMascot(data), first);

    folder.write(mascotFileName, blue);
    const SharedPicture changed = loadMascot(data);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(first->pixel(0, 0), 0xFFFF0000u) << "a picture already handed out never changes";

    // Thirty bytes end inside the PNG header chunk, which runs to byte 33. The blue picture loaded
    // before must not stand in for it.
    folder.write(mascotFileName, red.substr(0, 30));
    EXPECT_EQ(loadMascot(data), nullptr);
    std::filesystem::remove(folder / mascotFileName);
    EXPECT_EQ(loadMascot(data), nullptr);

    // Only the pixel is checked, so the picture may be a new one or the first one shared again.
    folder.write(mascotFileName, red);
    const SharedPicture again = loadMascot(data);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pixel(0, 0), 0xFFFF0000u);
}

} // namespace
} // namespace tirelo
