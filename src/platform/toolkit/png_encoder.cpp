#include "toolkit/png_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace tirelo {

// Measured on the three sample widgets at scale 2 (1.9 MB of pixels, one thread), for the set:
//   ISA-L level 2, rows unfiltered     1.8 ms   173 KB   (chosen)
//   ISA-L level 1, rows unfiltered     1.8 ms   174 KB
//   ISA-L level 1, Sub filter          2.6 ms   190 KB
//   ISA-L level 1, adaptive Sub/Up     5.5 ms   181 KB
//   ISA-L level 3, Sub filter          5.2 ms   188 KB
//   libspng (zlib level 3, Sub)       13.7 ms   165 KB   (before)
//   libdeflate level 2, Sub            5.2 ms   162 KB
// Widget pictures repeat whole runs of identical pixels (flat fills, gradient bands), which the
// matcher finds unfiltered; filtering turns them into small differences that match less well
// at these fast levels. 5 % more bytes than before for an eighth of the time. Rows are
// unpremultiplied into a small buffer one at a time, so no copy of the picture is made.
const PngEncoding widgetPngEncoding{.compressionLevel = 2, .filter = PngFilter::none};

namespace {

constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Rows filtered per call to the compressor.
constexpr std::size_t chunkBytes = 64 * 1024;

Failure outOfMemory() {
    return Failure{"out of memory"};
}

struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

void putBigEndian(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// The file grows in one malloc'd buffer: only the bytes written are ever touched.
class ByteSink {
  public:
    bool reserve(std::size_t capacity) {
        if (capacity <= capacity_) {
            return true;
        }
        auto* grown = static_cast<unsigned char*>(std::realloc(bytes_.get(), capacity));
        if (grown == nullptr) {
            return false;
        }
        static_cast<void>(bytes_.release());
        bytes_.reset(grown);
        capacity_ = capacity;
        return true;
    }
    unsigned char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    void setSize(std::size_t size) { size_ = size; }
    bool append(const void* bytes, std::size_t count) {
        if (!reserve(std::max(size_ + count, capacity_))) {
            return false;
        }
        std::memcpy(bytes_.get() + size_, bytes, count);
        size_ += count;
        return true;
    }

  private:
    std::unique_ptr<unsigned char, FreeDeleter> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Appends a chunk's length and type; its data follows, then finishChunk writes its CRC.
bool startChunk(ByteSink& sink, const char* type, std::uint32_t length) {
    unsigned char header[8];
    putBigEndian(header, length);
    std::memcpy(header + 4, type, 4);
    return sink.append(header, sizeof header);
}

bool finishChunk(ByteSink& sink, std::size_t chunkStart) {
    // The CRC covers the type and the data, not the length.
    const std::size_t typeStart = chunkStart + 4;
    unsigned char crc[4];
    putBigEndian(crc, crc32_gzip_refl(0, sink.data() + typeStart, sink.size() - typeStart));
    return sink.append(crc, sizeof crc);
}

std::uint8_t unpremultiplied(std::uint32_t component, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((component * 255 + alpha / 2) / alpha);
}

// One row of premultiplied ARGB32 as straight RGBA bytes.
void toRgba(const std::uint32_t* row, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const std::uint32_t pixel = row[x];
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 255) {
            out[0] = static_cast<std::uint8_t>(pixel >> 16);
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(pixel);
            out[3] = 255;
        } else if (alpha == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
        } else {
            out[0] = unpremultiplied((pixel >> 16) & 0xFF, alpha);
            out[1] = unpremultiplied((pixel >> 8) & 0xFF, alpha);
            out[2] = unpremultiplied(pixel & 0xFF, alpha);
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
}

// PNG's filter type bytes.
constexpr std::uint8_t filterNone = 0;
constexpr std::uint8_t filterSub = 1;
constexpr std::uint8_t filterUp = 2;

void subFiltered(const std::uint8_t* row, std::size_t length, std::uint8_t* out) {
    std::memcpy(out, row, std::min<std::size_t>(4, length));
    for (std::size_t i = 4; i < length; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
    }
}

void upFiltered(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                std::uint8_t* out) {
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
}

// Filter bytes read as signed differences: small magnitudes compress best.
std::size_t sumOfMagnitudes(const std::uint8_t* bytes, std::size_t length) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum += static_cast<std::size_t>(
            std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[i]))));
    }
    return sum;
}

// Writes the filter type byte and the filtered row to `out` (length + 1 bytes). `above` is
// null on the first row, where Up means the row itself.
void filterRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* above,
               std::size_t length, std::uint8_t* out, std::uint8_t* scratch) {
    switch (filter) {
    case PngFilter::none:
        out[0] = filterNone;
        std::memcpy(out + 1, row, length);
        return;
    case PngFilter::sub:
        out[0] = filterSub;
        subFiltered(row, length, out + 1);
        return;
    case PngFilter::up:
        if (above == nullptr) {
            out[0] = filterNone;
            std::memcpy(out + 1, row, length);
            return;
        }
        out[0] = filterUp;
        upFiltered(row, above, length, out + 1);
        return;
    case PngFilter::adaptive:
        out[0] = filterSub;
        subFiltered(row, length, out + 1);
        if (above != nullptr) {
            upFiltered(row, above, length, scratch);
            if (sumOfMagnitudes(scratch, length) < sumOfMagnitudes(out + 1, length)) {
                out[0] = filterUp;
                std::memcpy(out + 1, scratch, length);
            }
        }
        return;
    }
}

// Scratch memory, left uninitialised: the compressor sets up what it reads.
using Bytes = std::unique_ptr<std::uint8_t[]>;

std::size_t levelBufferSize(int level) {
    switch (level) {
    case 1:
        return ISAL_DEF_LVL1_DEFAULT;
    case 2:
        return ISAL_DEF_LVL2_DEFAULT;
    case 3:
        return ISAL_DEF_LVL3_DEFAULT;
    default:
        return 0;
    }
}

// Compresses whatever `stream` holds as input into `sink`, growing it as needed.
Status deflateInto(isal_zstream& stream, ByteSink& sink) {
    do {
        if (sink.capacity() - sink.size() < 4096 && !sink.reserve(sink.capacity() * 2 + 65536)) {
            return outOfMemory();
        }
        stream.next_out = sink.data() + sink.size();
        stream.avail_out = static_cast<std::uint32_t>(sink.capacity() - sink.size());
        if (const int status = isal_deflate(&stream); status != COMP_OK) {
            return Failure{"the compressor failed (error " + std::to_string(status) + ")"};
        }
        sink.setSize(sink.capacity() - stream.avail_out);
    } while (stream.avail_in > 0 ||
             (stream.end_of_stream != 0 && stream.internal_state.state != ZSTATE_END));
    return {};
}

// Filters and compresses the rows into `sink`. The compressor's state and buffers are let go
// before the caller copies the file out, so that the copy can reuse their memory.
Status compressRows(const std::uint32_t* pixels, int width, int height, int stride,
                    const PngEncoding& encoding, ByteSink& sink) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t filteredRowBytes = rowBytes + 1;
    auto stream = std::make_unique<isal_zstream>();
    isal_deflate_init(stream.get());
    const std::size_t levelBytes = levelBufferSize(encoding.compressionLevel);
    const Bytes level(levelBytes == 0 ? nullptr : new std::uint8_t[levelBytes]);
    stream->level = static_cast<std::uint32_t>(encoding.compressionLevel);
    stream->level_buf = level.get();
    stream->level_buf_size = static_cast<std::uint32_t>(levelBytes);
    stream->gzip_flag = IGZIP_ZLIB;

    // Two rows of straight RGBA (this one and the one above), a scratch row for the adaptive
    // choice, and a chunk of filtered rows for the compressor.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, chunkBytes / filteredRowBytes);
    const Bytes rows(new std::uint8_t[rowBytes * 3 + filteredRowBytes * rowsPerChunk]);
    std::uint8_t* current = rows.get();
    std::uint8_t* above = current + rowBytes;
    std::uint8_t* scratch = above + rowBytes;
    std::uint8_t* chunk = scratch + rowBytes;

    std::size_t filled = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * stride);
        toRgba(row, width, current);
        filterRow(encoding.filter, current, y == 0 ? nullptr : above, rowBytes,
                  chunk + filled * filteredRowBytes, scratch);
        std::swap(current, above);
        const bool last = y == height - 1;
        if (++filled == rowsPerChunk || last) {
            stream->next_in = chunk;
            stream->avail_in = static_cast<std::uint32_t>(filled * filteredRowBytes);
            stream->end_of_stream = last ? 1 : 0;
            if (Status compressed = deflateInto(*stream, sink); !compressed) {
                return compressed;
            }
            filled = 0;
        }
    }
    return {};
}

} // namespace

Result<std::string> encodePng(const std::uint32_t* pixels, int width, int height, int stride,
                              const PngEncoding& encoding) {
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4) {
        return Failure{"no pixels, or a row longer than its stride"};
    }
    if (encoding.compressionLevel < 0 || encoding.compressionLevel > 3) {
        return Failure{"compression level " + std::to_string(encoding.compressionLevel) +
                       " is not 0 to 3"};
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t filteredRowBytes = rowBytes + 1;
    if (filteredRowBytes * static_cast<std::size_t>(height) > 0x7FFF0000u) {
        // One IDAT chunk and ISA-L's 32-bit counters hold it.
        return Failure{"too large for one PNG data chunk"};
    }

    ByteSink sink;
    // Smooth widget pictures compress to about a tenth; the sink grows if not.
    if (!sink.reserve(filteredRowBytes * static_cast<std::size_t>(height) / 8 + 4096)) {
        return outOfMemory();
    }
    unsigned char header[13];
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, one filter type byte per row
    header[12] = 0; // not interlaced
    if (!sink.append(signature.data(), signature.size()) ||
        !startChunk(sink, "IHDR", sizeof header) || !sink.append(header, sizeof header) ||
        !finishChunk(sink, signature.size())) {
        return outOfMemory();
    }

    const std::size_t dataStart = sink.size();
    if (!startChunk(sink, "IDAT", 0)) {
        return outOfMemory();
    }
    if (Status compressed = compressRows(pixels, width, height, stride, encoding, sink);
        !compressed) {
        return compressed.error();
    }
    putBigEndian(sink.data() + dataStart, static_cast<std::uint32_t>(sink.size() - dataStart - 8));
    if (!finishChunk(sink, dataStart) || !startChunk(sink, "IEND", 0) ||
        !finishChunk(sink, sink.size() - 8)) {
        return outOfMemory();
    }
    return std::string(reinterpret_cast<const char*>(sink.data()), sink.size());
}

} // namespace tirelo
