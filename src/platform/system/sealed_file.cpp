/*
 * Passes bytes between processes as a memory file that can no longer change. The making side
 * writes the pieces in order, then seals; the mapping side checks the seals, then the size, and
 * only then maps. Both use the same seal mask, so a file lacking one seal is refused.
 */
#include "system/sealed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tirelo {
namespace {

constexpr int allSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

} // namespace

Result<Descriptor> makeSealedFile(const char* name, std::string_view bytes) {
    return makeSealedFile(name, std::vector<std::string_view>{bytes});
}

Result<Descriptor> makeSealedFile(const char* name, const std::vector<std::string_view>& pieces) {
    // Without MFD_ALLOW_SEALING the file would start with F_SEAL_SEAL set and the later
    // F_ADD_SEALS would fail.
    Descriptor file(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file) {
        return Failure{"cannot make a memory file: " + errorText(errno)};
    }
    for (const std::string_view piece : pieces) {
        if (!writeAll(file.get(), piece)) {
            return Failure{"cannot write a memory file: " + errorText(errno)};
        }
    }
    // Sealing comes last, since F_SEAL_WRITE and F_SEAL_GROW make later writes fail.
    if (::fcntl(file.get(), F_ADD_SEALS, allSeals) != 0) {
        return Failure{"cannot seal a memory file: " + errorText(errno)};
    }
    return file;
}

// The source is left null and empty, so its destructor unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        this->~MappedFile();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        ::munmap(const_cast<std::byte*>(data_), size_);
    }
}

Result<MappedFile> mapSealedFile(int fd, std::size_t largest) {
    const int seals = ::fcntl(fd, F_GET_SEALS);
    // The sign test is needed: -1 has every bit set and would pass the mask test.
    if (seals < 0 || (seals & allSeals) != allSeals) {
        return Failure{"not a sealed memory file"};
    }
    struct stat status {};
    // An empty file is refused here, as mmap rejects length zero.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::size_t>(status.st_size) > largest) {
        return Failure{"memory file of a wrong size"};
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        return Failure{"cannot map a memory file: " + errorText(errno)};
    }
    // The mapping outlives `fd`, which stays the caller's to close.
    return MappedFile(static_cast<const std::byte*>(data), size);
}

} // namespace tirelo
