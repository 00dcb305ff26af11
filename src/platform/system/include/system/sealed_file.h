#pragma once

// A memory file handed from one process to another: its maker writes it and seals it against
// any change, so that the receiver can check its size once, map it and read it while nobody can
// shrink, grow or rewrite it under the reader.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "system/descriptor.h"

namespace tirelo {

// A memory file holding `bytes`, sealed against writing, shrinking, growing and further seals.
Result<Descriptor> makeSealedFile(const char* name, std::string_view bytes);
// The same, holding `pieces` one after the other.
Result<Descriptor> makeSealedFile(const char* name, const std::vector<std::string_view>& pieces);

// A sealed memory file, mapped read-only.
class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::byte> bytes() const { return {data_, size_}; }

  private:
    friend Result<MappedFile> mapSealedFile(int fd, std::size_t largest);
    MappedFile(const std::byte* data, std::size_t size) : data_(data), size_(size) {}

    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

// Checks that `fd` is a memory file sealed as makeSealedFile() seals it and holds at most
// `largest` bytes (and at least one), then maps it. Fails, without mapping, otherwise.
Result<MappedFile> mapSealedFile(int fd, std::size_t largest);

} // namespace tirelo
