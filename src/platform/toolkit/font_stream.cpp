#include "font_stream.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include FT_SYSTEM_H

namespace tirelo {

namespace {

struct FontStream {
    FT_StreamRec record{}; // its descriptor points back here
    std::string path;
    const FontFileMapping* mapping;
    int descriptor = -1;
};

FontStream& fontStream(FT_Stream record) {
    return *static_cast<FontStream*>(record->descriptor.pointer);
}

// Whether the stream's descriptor still names its file: it may have been closed, or its
// number given to another file.
bool namesFile(const FontStream& stream) {
    return stream.mapping->isFileOf(stream.descriptor);
}

// Opens the mapped file again, or fails when another has taken its place.
bool reopen(FontStream& stream) {
    stream.descriptor = ::open(stream.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (stream.descriptor >= 0 && !namesFile(stream)) {
        ::close(stream.descriptor);
        stream.descriptor = -1;
    }
    return stream.descriptor >= 0;
}

unsigned long readAt(FT_Stream record, unsigned long offset, unsigned char* buffer,
                     unsigned long count) {
    // A count of 0 asks to seek, which reads nothing (FreeType checks the offset itself).
    FontStream& stream = fontStream(record);
    if (count == 0) {
        return 0;
    }
    // A descriptor that no longer names the file is not ours to close: it is left as it is.
    if (!namesFile(stream) && !reopen(stream)) {
        return 0;
    }
    unsigned long done = 0;
    while (done < count) {
        const ssize_t got = ::pread(stream.descriptor, buffer + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<unsigned long>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    return done;
}

void closeStream(FT_Stream record) {
    FontStream* stream = &fontStream(record);
    if (namesFile(*stream)) {
        ::close(stream->descriptor);
    }
    delete stream;
}

} // namespace

FT_Stream openFontStream(const std::filesystem::path& path, const FontFileMapping& mapping) {
    auto* stream = new FontStream{.path = path.string(), .mapping = &mapping};
    if (!reopen(*stream)) {
        delete stream;
        return nullptr;
    }
    stream->record.descriptor.pointer = stream;
    stream->record.size = mapping.size();
    stream->record.read = readAt;
    stream->record.close = closeStream;
    return &stream->record;
}

} // namespace tirelo
