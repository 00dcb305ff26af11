#pragma once

// A file mapped read-only into memory, so that only the pages read from it become resident.

#include <cstddef>
#include <filesystem>
#include <optional>

namespace tirelo {

// Faults on a file mapping normally bring in the 64 KiB around the page asked for (the kernel's
// fault-around; no madvise() advice turns it off). Fonts are read in scattered places (a
// glyph's outline, its metrics, the subroutines it calls), so a big face would become resident
// 64 KiB at a time for a few bytes read in each. Where the kernel offers it (userfaultfd's
// asynchronous write-protect tracking, Linux 6.7 and later), the mapping is registered for that
// tracking, which turns fault-around off for it: each fault brings in its own page only.
// Nothing is ever written to the mapping, so the tracking itself has nothing to do. Elsewhere
// the file is mapped as any other.
class FontFileMapping {
  public:
    // The whole file; nullopt when it cannot be read or is empty.
    static std::optional<FontFileMapping> open(const std::filesystem::path& path);

    FontFileMapping(FontFileMapping&& other) noexcept;
    FontFileMapping& operator=(FontFileMapping&&) = delete;
    FontFileMapping(const FontFileMapping&) = delete;
    FontFileMapping& operator=(const FontFileMapping&) = delete;
    ~FontFileMapping();

    const char* data() const { return static_cast<const char*>(start_); }
    std::size_t size() const { return length_; }

  private:
    FontFileMapping(void* start, std::size_t length) : start_(start), length_(length) {}

    void* start_;
    std::size_t length_;
};

// Whether a fault on a FontFileMapping brings in its own page only, in this process.
bool singlePageFaults();

} // namespace tirelo
