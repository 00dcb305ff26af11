#include "toolkit/png_decoders.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "premultiply.h"

namespace tirelo {

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::array<unsigned char, 8> pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

struct Chunk {
    std::array<char, 4> type{};
    Bytes data;

    bool is(const char (&name)[5]) const { return std::memcmp(type.data(), name, 4) == 0; }
};

// The chunk at `at`, moving `at` past it; nullopt when it overruns the file or its CRC is wrong.
std::optional<Chunk> nextChunk(Bytes file, std::size_t& at) {
    if (file.size() - at < 12) {
        return std::nullopt;
    }
    const std::uint32_t length = bigEndian(&file[at]);
    if (length > file.size() - at - 12) {
        return std::nullopt;
    }
    const unsigned char* typeAndData = &file[at + 4];
    if (crc32_gzip_refl(0, typeAndData, length + 4) != bigEndian(typeAndData + 4 + length)) {
        return std::nullopt;
    }
    Chunk chunk;
    std::memcpy(chunk.type.data(), typeAndData, 4);
    chunk.data = Bytes(typeAndData + 4, length);
    at += 12 + std::size_t{length};
    return chunk;
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t channels = 0; // 3 for RGB, 4 for RGBA
};

std::optional<Header> plainHeader(const Chunk& chunk, std::uint32_t maxSide) {
    if (!chunk.is("IHDR") || chunk.data.size() != 13) {
        return std::nullopt;
    }
    const Bytes data = chunk.data;
    const Header header{bigEndian(&data[0]), bigEndian(&data[4]), data[9] == 6 ? 4u : 3u};
    const bool plain = data[8] == 8 && (data[9] == 2 || data[9] == 6) && data[10] == 0 &&
                       data[11] == 0 && data[12] == 0;
    if (!plain || header.width == 0 || header.height == 0 || header.width > maxSide ||
        header.height > maxSide) {
        return std::nullopt;
    }
    return header;
}

// The image data, chunk by chunk: one or more IDAT right after the header, then an empty IEND
// that ends the file. Any other chunk, or anything after IEND, is not plain.
std::optional<std::vector<Bytes>> plainImageData(Bytes file, std::size_t at) {
    std::vector<Bytes> parts;
    while (true) {
        const std::optional<Chunk> chunk = nextChunk(file, at);
        if (!chunk) {
            return std::nullopt;
        }
        if (chunk->is("IDAT")) {
            parts.push_back(chunk->data);
            continue;
        }
        if (chunk->is("IEND") && chunk->data.empty() && at == file.size() && !parts.empty()) {
            return parts;
        }
        return std::nullopt;
    }
}

// A zlib header as every PNG writer makes it: deflate, 32 KiB window, no preset dictionary. (A
// smaller declared window would let zlib refuse distances that ISA-L accepts.)
bool plainZlibHeader(const std::vector<Bytes>& parts) {
    if (parts.front().size() < 2) {
        return false;
    }
    const unsigned method = parts.front()[0];
    const unsigned flags = parts.front()[1];
    return method == 0x78 && (method << 8 | flags) % 31 == 0 && (flags & 0x20) == 0;
}

// Inflates the IDAT parts into exactly the bytes asked for, part after part.
class Inflater {
  public:
    explicit Inflater(const std::vector<Bytes>& parts) : parts_(parts) {
        isal_inflate_init(&state_);
        state_.crc_flag = ISAL_ZLIB; // parses the header and checks the Adler-32 at the end
    }

    bool fill(unsigned char* out, std::size_t size) {
        state_.next_out = out;
        state_.avail_out = static_cast<std::uint32_t>(size);
        while (state_.avail_out > 0) {
            feed();
            if (isal_inflate(&state_) != ISAL_DECOMP_OK) {
                return false;
            }
            if (state_.avail_out > 0 &&
                (state_.block_state == ISAL_BLOCK_FINISH || inputUsedUp())) {
                return false; // the stream ended, or the data ran out, before the image did
            }
        }
        return true;
    }

    // Whether the stream ends here, its checksum right, with no byte left over.
    bool endsCleanly() {
        unsigned char spare = 0;
        while (state_.block_state != ISAL_BLOCK_FINISH) {
            feed();
            state_.next_out = &spare;
            state_.avail_out = 1;
            if (isal_inflate(&state_) != ISAL_DECOMP_OK || state_.avail_out == 0) {
                return false; // corrupt, or more data than the image holds
            }
            if (state_.block_state != ISAL_BLOCK_FINISH && inputUsedUp()) {
                return false;
            }
        }
        return inputUsedUp();
    }

  private:
    const std::vector<Bytes>& parts_;
    // Moves on to the next non-empty part once the current one is used up.
    void feed() {
        while (state_.avail_in == 0 && next_ < parts_.size()) {
            state_.next_in = const_cast<unsigned char*>(parts_[next_].data());
            state_.avail_in = static_cast<std::uint32_t>(parts_[next_].size());
            ++next_;
        }
    }

    bool inputUsedUp() const { return state_.avail_in == 0 && next_ == parts_.size(); }

    std::size_t next_ = 0;
    inflate_state state_{};
};

// Four bytes added to four bytes, each modulo 256, in one word.
std::uint32_t addBytes(std::uint32_t a, std::uint32_t b) {
    return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

unsigned char paeth(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft) {
        return static_cast<unsigned char>(left);
    }
    return static_cast<unsigned char>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// Undoes one row's filter in place; `prior` is the row above, already unfiltered (zeros for the
// first row). False for a filter type PNG does not define.
bool unfilter(unsigned filter, unsigned char* row, const unsigned char* prior, std::size_t length,
              std::size_t step) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        if (step == 4) {
            // A pixel at a time: four byte sums in one word, so the chain from pixel to pixel is
            // a quarter as long.
            std::uint32_t left = 0;
            for (std::size_t i = 0; i < length; i += 4) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + i, 4);
                left = addBytes(pixel, left);
                std::memcpy(row + i, &left, 4);
            }
            return true;
        }
        for (std::size_t i = step; i < length; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + row[i - step]);
        }
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + prior[i]);
        }
        return true;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned left = i >= step ? row[i - step] : 0;
            row[i] = static_cast<unsigned char>(row[i] + ((left + prior[i]) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= step ? row[i - step] : 0;
            const int aboveLeft = i >= step ? prior[i - step] : 0;
            row[i] = static_cast<unsigned char>(row[i] + paeth(left, prior[i], aboveLeft));
        }
        return true;
    default:
        return false;
    }
}

void toArgb(const unsigned char* row, std::size_t width, std::size_t channels, std::uint32_t* out) {
    if (channels == 4) {
        for (std::size_t x = 0; x < width; ++x, row += 4) {
            out[x] = premultipliedArgb(row[0], row[1], row[2], row[3]);
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x, row += 3) {
        out[x] = premultipliedArgb(row[0], row[1], row[2], 0xFF);
    }
}

} // namespace

std::optional<DecodedPng> decodePlainPng(std::span<const std::byte> file, std::uint32_t maxSide) {
    const Bytes bytes(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    if (bytes.size() < pngSignature.size() ||
        !std::equal(pngSignature.begin(), pngSignature.end(), bytes.begin())) {
        return std::nullopt;
    }
    std::size_t at = pngSignature.size();
    const std::optional<Chunk> first = nextChunk(bytes, at);
    const std::optional<Header> header = first ? plainHeader(*first, maxSide) : std::nullopt;
    if (!header) {
        return std::nullopt;
    }
    const std::optional<std::vector<Bytes>> parts = plainImageData(bytes, at);
    if (!parts || !plainZlibHeader(*parts)) {
        return std::nullopt;
    }

    // Rows are inflated a strip of about 64 KiB at a time and unfiltered against the row above.
    const std::size_t lineBytes = header->width * header->channels;
    const std::size_t rowBytes = 1 + lineBytes;
    const std::size_t rowsPerStrip = std::max<std::size_t>(1, (std::size_t{1} << 16) / rowBytes);
    std::vector<unsigned char> strip(rowsPerStrip * rowBytes);
    std::vector<unsigned char> above(rowBytes, 0);
    DecodedPng png{static_cast<int>(header->width), static_cast<int>(header->height), {}};
    png.pixels.resize(std::size_t{header->width} * header->height);

    Inflater inflater(*parts);
    for (std::size_t y = 0; y < header->height; y += rowsPerStrip) {
        const std::size_t rows = std::min<std::size_t>(rowsPerStrip, header->height - y);
        if (!inflater.fill(strip.data(), rows * rowBytes)) {
            return std::nullopt;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            unsigned char* row = &strip[r * rowBytes];
            const unsigned char* prior = r == 0 ? above.data() : row - rowBytes;
            if (!unfilter(row[0], row + 1, prior + 1, lineBytes, header->channels)) {
                return std::nullopt;
            }
            toArgb(row + 1, header->width, header->channels, &png.pixels[(y + r) * header->width]);
        }
        std::memcpy(above.data(), &strip[(rows - 1) * rowBytes], rowBytes);
    }
    if (!inflater.endsCleanly()) {
        return std::nullopt;
    }
    return png;
}

} // namespace tirelo
