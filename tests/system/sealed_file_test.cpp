/*
 * Checks that a sealed memory file keeps its bytes against writing, resizing and further sealing,
 * and that mapping takes only a fully sealed file that is neither empty nor above the caller's
 * limit. The first test follows one file from its making to its bytes read back through the
 * mapping. The second hands mapSealedFile() descriptors that each fail on one point and compares
 * the exact reason given.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/temp_folder.h"
#include "system/sealed_file.h"

namespace tirelo {
namespace {

// Built from pointer and length, as the mapped bytes need not end in a zero.
std::string textOf(const MappedFile& mapped) {
    return {reinterpret_cast<const char*>(mapped.bytes().data()), mapped.bytes().size()};
}

TEST(SealedFile, HoldsItsBytesAndRefusesEveryChange) {
    Result<Descriptor> file = makeSealedFile("test", "picture");
    ASSERT_TRUE(file) << file.reason();
    EXPECT_LT(::write(file->get(), "x", 1), 0);
    // The file holds seven bytes, so 3 tries the seal against shrinking and 100 the one against
    // growing.
    EXPECT_NE(::ftruncate(file->get(), 3), 0);
    EXPECT_NE(::ftruncate(file->get(), 100), 0);
    EXPECT_NE(::fcntl(file->get(), F_ADD_SEALS, F_SEAL_FUTURE_WRITE), 0);

    Result<MappedFile> mapped = mapSealedFile(file->get(), 7); // exactly as large as allowed
    ASSERT_TRUE(mapped) << mapped.reason();
    EXPECT_EQ(textOf(*mapped), "picture");
}

// Memory files built by hand: each lacks one thing mapSealedFile() asks of a file it maps.
TEST(SealedFile, RefusesToMapWhatIsNotASealedFileOfTheRightSize) {
    const int allSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    const auto memoryFile = [](const std::string& bytes, int seals) {
        Descriptor file(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        EXPECT_EQ(::write(file.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        // Seals come after the bytes, because F_SEAL_WRITE would refuse the write above.
        if (seals != 0) {
            EXPECT_EQ(::fcntl(file.get(), F_ADD_SEALS, seals), 0);
        }
        return file;
    };
    testing::TempFolder folder;
    folder.write("plain", "picture");
    struct Case {
        const char* name;
        Descriptor file;
        std::string reason;
    };
    // "picture" fits the limit of 7 exactly, so the first four cases can fail only by their kind.
    // "picture!" has every seal and eight bytes, so it can fail only by its size.
    Case cases[] = {
        {"unsealed", memoryFile("picture", 0), "not a sealed memory file"},
        {"still writable", memoryFile("picture", allSeals & ~F_SEAL_WRITE),
         "not a sealed memory file"},
        {"still growable", memoryFile("picture", allSeals & ~F_SEAL_GROW),
         "not a sealed memory file"},
        {"a file on disk", Descriptor(::open((folder / "plain").c_str(), O_RDONLY | O_CLOEXEC)),
         "not a sealed memory file"},
        {"empty", memoryFile("", allSeals), "memory file of a wrong size"},
        {"one byte too large", memoryFile("picture!", allSeals), "memory file of a wrong size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A descriptor that never opened would also be refused, but for a reason the case is not
        // about.
        ASSERT_TRUE(c.file);
        Result<MappedFile> mapped = mapSealedFile(c.file.get(), 7);
        ASSERT_FALSE(mapped);
        EXPECT_EQ(mapped.reason(), c.reason);
    }
}

} // namespace
} // namespace tirelo
