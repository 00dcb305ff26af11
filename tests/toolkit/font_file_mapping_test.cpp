#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_folder.h"
#include "toolkit/font_file_mapping.h"

namespace tirelo {
namespace {

using testing::TempFolder;

std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    }
    return bytes;
}

TEST(FontFileMapping, HoldsTheWholeFileAndNothingForAMissingOrEmptyOne) {
    const TempFolder folder;
    const std::string bytes = patternBytes(300 * 1024 + 17);
    folder.write("face.otf", bytes);
    folder.write("empty.otf", "");

    std::optional<FontFileMapping> mapped = FontFileMapping::open(folder / "face.otf");
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(std::string(mapped->data(), mapped->size()), bytes);

    // Moved, the bytes stay where they were and the moved-from file lets go of nothing.
    const char* data = mapped->data();
    const FontFileMapping moved(std::move(*mapped));
    mapped.reset();
    EXPECT_EQ(moved.data(), data);
    EXPECT_EQ(std::string(moved.data(), moved.size()), bytes);

    EXPECT_FALSE(FontFileMapping::open(folder / "missing.otf").has_value());
    EXPECT_FALSE(FontFileMapping::open(folder / "empty.otf").has_value());
    EXPECT_FALSE(FontFileMapping::open(folder.path()).has_value());
}

// How many of the mapping's pages are resident in this process (the present bit of
// /proc/self/pagemap, readable without privileges); -1 when it cannot be read.
int residentPages(const FontFileMapping& file) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(file.data()) / page;
    const std::size_t count = (file.size() + page - 1) / page;
    std::FILE* pagemap = std::fopen("/proc/self/pagemap", "rb");
    if (pagemap == nullptr) {
        return -1;
    }
    int resident = -1;
    std::vector<std::uint64_t> entries(count);
    if (std::fseek(pagemap, static_cast<long>(first * sizeof(std::uint64_t)), SEEK_SET) == 0 &&
        std::fread(entries.data(), sizeof(std::uint64_t), count, pagemap) == count) {
        resident = 0;
        for (const std::uint64_t entry : entries) {
            resident += static_cast<int>(entry >> 63);
        }
    }
    std::fclose(pagemap);
    return resident;
}

// Writes a 4 MiB file and drops it from the page cache, so that it is read back as a font
// file is: by read-ahead, in small blocks (written pages stay in the cache in blocks of up to
// 2 MiB, which a fault maps whole).
void writeUncached(const TempFolder& folder, const char* name) {
    folder.write(name, patternBytes(4 * 1024 * 1024));
    const int file = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ::fdatasync(file);
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    ::close(file);
}

// Reads one byte every 256 KiB of the file and answers how many pages became resident.
int pagesAfterScatteredReads(const std::filesystem::path& path) {
    std::optional<FontFileMapping> mapped = FontFileMapping::open(path);
    if (!mapped) {
        return -1;
    }
    volatile char sum = 0;
    for (std::size_t at = 0; at < mapped->size(); at += 256 * 1024) {
        sum = static_cast<char>(sum + mapped->data()[at]);
    }
    return residentPages(*mapped);
}

TEST(FontFileMapping, ScatteredReadsBringInOnlyThePagesRead) {
    if (!singlePageFaults()) {
        GTEST_SKIP() << "this kernel brings in the pages around each fault (before Linux 6.7)";
    }
    const TempFolder folder;
    writeUncached(folder, "collection.ttc");
    // One read in 256 KiB: an ordinary mapping brings in the 16 pages around each; read-ahead
    // may leave a few pages in one block, which the fault maps together.
    constexpr int reads = 16;
    constexpr int mostPages = reads * 4;

    struct Case {
        const char* where;
        bool forked;
    };
    for (const Case& c : {Case{"this process", false}, Case{"a process forked from it", true}}) {
        SCOPED_TRACE(c.where);
        if (!c.forked) {
            const int pages = pagesAfterScatteredReads(folder / "collection.ttc");
            EXPECT_GE(pages, reads);
            EXPECT_LE(pages, mostPages);
            continue;
        }
        // The parent's descriptor exists before the fork (this process has mapped files above);
        // the child must not register its mappings through it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int pages = pagesAfterScatteredReads(folder / "collection.ttc");
            ::_exit(pages >= reads && pages <= mostPages ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
} // namespace tirelo
