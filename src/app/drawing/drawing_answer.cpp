/*
 * Turns drawing requests and answers into bytes and back, so that they can pass between processes.
 * encodeAnswer writes headers and texts into one buffer but only refers to the pixels, and
 * EncodedAnswer puts the two in order when asked for its pieces. decodeAnswer walks the same
 * layout with a Reader, checks counts and sizes before using them, and leaves the pixels in the
 * bytes it was given. Writing and reading must therefore change together: field order, integer
 * widths and padding have to match. AnswerCollector builds the answer to encode, one drawn widget
 * at a time.
 */
#include "app/drawing/drawing_answer.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace tirelo {
namespace {

constexpr std::uint32_t answerMark = 0x32415754;  // "TWA2"
constexpr std::uint32_t requestMark = 0x31515754; // "TWQ1"
// These limits are applied when reading. The writing side cuts failure reasons to longestText but
// otherwise writes what it is given, so an answer with 17 widgets would be encoded and then
// refused by decodeAnswer.
constexpr std::uint32_t mostWidgets = 16;
constexpr std::uint32_t mostTexts = 256;
constexpr std::uint32_t longestText = 4096;
constexpr std::uint32_t longestSuffix = 64;
constexpr std::uint32_t longestLanguage = 64;
constexpr std::int32_t widestPicture = 4096;
// Dense screens have 4× and beyond; three widgets at 8× take 31 MB.
constexpr std::int32_t largestScale = 8;

// The values are part of the byte layout. After `pixels` come width, height, scale, padding and
// the raw pixels; after `file` come a length and that many bytes.
enum class Payload : std::uint32_t { pixels = 1, file = 2 };

// Where a picture's pixels start: a multiple of this from the answer's start.
constexpr std::size_t pixelAlignment = 64;

class Writer {
  public:
    // The argument's type decides how many bytes are written, in the machine's own byte order.
    // Callers cast to a fixed-width type so that the matching Reader::get takes the same number.
    template <class T> void put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void putString(const std::string& text) {
        put(static_cast<std::uint32_t>(text.size()));
        bytes += text;
    }
    // Zeros up to the next multiple of pixelAlignment in the whole answer.
    void align(std::size_t inserted) {
        // `inserted` counts pixel bytes that belong before this point but are not in `bytes`. With
        // 100 bytes written and 40 inserted, the position is 140, 12 past a multiple of 64, so 52
        // zeros lead to 192. The outer remainder turns a padding of 64 into 0 when the position
        // already fits.
        bytes.append((pixelAlignment - (bytes.size() + inserted) % pixelAlignment) % pixelAlignment,
                     '\0');
    }
    std::string bytes;
};

// Reads values off a byte span; the first read past its end makes every later read fail.
class Reader {
  public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    template <class T> bool get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        // A value that does not fit leaves both `value` and the position untouched; callers give
        // up at the first false.
        if (left() < sizeof value) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    // A string of at most `longest` bytes, allocated only once the bytes are known to be there.
    bool getString(std::string& text, std::uint32_t longest) {
        std::uint32_t size = 0;
        if (!get(size) || size > longest || left() < size) {
            return false;
        }
        text.assign(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return true;
    }
    // Skips the zeros up to the next multiple of pixelAlignment from the start.
    bool align() {
        // Mirrors Writer::align, counting from the start of the whole answer: position 140 skips
        // 52 bytes to 192. The skipped bytes are not compared with zero.
        const std::size_t padding = (pixelAlignment - at_ % pixelAlignment) % pixelAlignment;
        if (left() < padding) {
            return false;
        }
        at_ += padding;
        return true;
    }
    // `size` bytes where they are; null when fewer are left.
    const std::byte* take(std::size_t size) {
        if (left() < size) {
            return nullptr;
        }
        at_ += size;
        return bytes_.data() + at_ - size;
    }
    // Cannot wrap below zero, because each method that advances at_ first compares the step with
    // this.
    std::size_t left() const { return bytes_.size() - at_; }

  private:
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
};

Failure malformed(const std::string& what) {
    return Failure{"malformed answer: " + what};
}

std::int64_t nanosecondsOf(std::chrono::system_clock::time_point date) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}

std::chrono::system_clock::time_point dateOf(std::int64_t nanoseconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(nanoseconds)));
}

// Takes 12 bytes with or without a date. The separate flag keeps a date of exactly zero
// nanoseconds distinct from no date.
void putDate(Writer& writer, std::optional<std::chrono::system_clock::time_point> date) {
    writer.put(static_cast<std::uint32_t>(date ? 1 : 0));
    writer.put(date ? nanosecondsOf(*date) : std::int64_t{0});
}

bool getDate(Reader& reader, std::optional<std::chrono::system_clock::time_point>& date) {
    std::uint32_t present = 0;
    std::int64_t nanoseconds = 0;
    if (!reader.get(present) || present > 1 || !reader.get(nanoseconds)) {
        return false;
    }
    date = present == 1 ? std::optional(dateOf(nanoseconds)) : std::nullopt;
    return true;
}

// A widget's pixels, drawn here or read from an answer, where they are.
AnsweredPixels viewOf(const std::variant<std::string, DrawnPixels, AnsweredPixels>& drawing) {
    // The view borrows the raster and has no owner, so the drawing must outlive it.
    if (const auto* drawn = std::get_if<DrawnPixels>(&drawing)) {
        return {drawn->raster.width, drawn->raster.height, static_cast<int>(drawn->scale),
                drawn->raster.pixels.data(), nullptr};
    }
    // std::get throws on a file's string, so callers deal with files first, as encodeAnswer does.
    return std::get<AnsweredPixels>(drawing);
}

Result<AnsweredWidget> readWidget(Reader& reader, const std::shared_ptr<const void>& owner) {
    AnsweredWidget widget;
    std::uint32_t textCount = 0;
    // Written in the optional form like the reload date, but required: a widget without it is
    // refused.
    std::optional<std::chrono::system_clock::time_point> entryDate;
    if (!reader.getString(widget.suffix, longestSuffix) || !getDate(reader, entryDate) ||
        !entryDate || !getDate(reader, widget.reload) || !reader.get(textCount) ||
        textCount > mostTexts) {
        return malformed("widget header");
    }
    widget.entryDate = *entryDate;
    for (std::uint32_t i = 0; i < textCount; ++i) {
        std::string text;
        if (!reader.getString(text, longestText)) {
            return malformed("text");
        }
        widget.texts.push_back(std::move(text));
    }
    std::uint32_t payload = 0;
    if (!reader.get(payload)) {
        return malformed("payload");
    }
    // A file is copied into a string of its own, so unlike pixels it does not depend on the owner.
    if (payload == static_cast<std::uint32_t>(Payload::file)) {
        std::string file;
        if (!reader.getString(file, static_cast<std::uint32_t>(largestAnswer))) {
            return malformed("file");
        }
        widget.drawing = std::move(file);
        return widget;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t scale = 0;
    if (payload != static_cast<std::uint32_t>(Payload::pixels) || !reader.get(width) ||
        !reader.get(height) || !reader.get(scale) || width <= 0 || height <= 0 ||
        width > widestPicture || height > widestPicture || scale < 1 || scale > largestScale) {
        return malformed("picture header");
    }
    // Both sides are at most 4096 here, so the product is at most 16,777,216.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Dividing what is left avoids multiplying the count: a 10 by 10 picture needs 100 pixels, so
    // 400 bytes left pass, while 399 give 99 and fail. The padding must be skipped first, as it is
    // not part of the picture.
    if (!reader.align() || reader.left() / sizeof(std::uint32_t) < count) {
        return malformed("picture shorter than its size");
    }
    const std::byte* pixels = reader.take(count * sizeof(std::uint32_t));
    // The padding aligns the offset within the answer, not the address. The address fits only if
    // the bytes themselves begin at an aligned place, so it is checked before being read as 32-bit
    // values.
    if (reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint32_t) != 0) {
        return malformed("picture out of line");
    }
    widget.drawing =
        AnsweredPixels{width, height, scale, reinterpret_cast<const std::uint32_t*>(pixels), owner};
    return widget;
}

} // namespace

std::vector<std::string> shownTexts(const LayoutNode& root) {
    std::vector<std::string> texts;
    // Visits a node before its children, and these in order, so the texts come in tree order. The
    // lambda gets itself as an argument because it has no name to call itself by.
    const auto visit = [&texts](const LayoutNode& node, const auto& self) -> void {
        if (node.text && !node.text->shown.empty()) {
            texts.push_back(node.text->shown);
        }
        for (const LayoutNode& child : node.children) {
            self(child, self);
        }
    };
    visit(root, visit);
    return texts;
}

Status AnswerCollector::take(const DrawnWidget& widget, Drawing drawing) {
    // Refused before anything is added, so a drawing in the wrong form leaves the answer as it
    // was.
    if ((takes_ == Takes::pixels) != std::holds_alternative<DrawnPixels>(drawing)) {
        return Failure{"the drawing came in the wrong form for an answer"};
    }
    const RequestAnswer& asked = widget.hosted.answer;
    AnsweredWidget answered{std::string(widget.suffix),
                            shownTexts(widget.hosted.layout),
                            {},
                            asked.entry.date,
                            asked.reload ? std::optional(asked.reload->date) : std::nullopt};
    // Moves whichever form the drawing has into the widget, so that the answer holds the pixels
    // that encodeAnswer later refers to.
    std::visit([&answered](auto&& drawn) { answered.drawing = std::move(drawn); }, drawing);
    answer.widgets.push_back(std::move(answered));
    return {};
}

std::size_t EncodedAnswer::size() const {
    std::size_t size = bytes_.size();
    for (const auto& [at, pixels] : pixels_) {
        size += pixels.size();
    }
    return size;
}

// Each entry of pixels_ names the offset in bytes_ before which its pixels belong, in rising
// order. With offsets 128 and 200 in 260 bytes, the pieces are bytes 0 to 128, the first pixels,
// bytes 128 to 200, the second pixels, and bytes 200 to 260. The views stay valid only while this
// object and the pixels' memory do.
std::vector<std::string_view> EncodedAnswer::pieces() const {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (const auto& [at, pixels] : pixels_) {
        pieces.push_back(std::string_view(bytes_).substr(from, at - from));
        pieces.push_back(pixels);
        from = at;
    }
    pieces.push_back(std::string_view(bytes_).substr(from));
    return pieces;
}

std::string EncodedAnswer::joined() const {
    std::string joined;
    joined.reserve(size());
    for (const std::string_view piece : pieces()) {
        joined += piece;
    }
    return joined;
}

// The result refers to the pixels of `answer` without copying them, so `answer` must stay alive
// and unchanged until the pieces are sent or joined.
EncodedAnswer encodeAnswer(const DrawingAnswer& answer) {
    EncodedAnswer encoded;
    std::size_t inserted = 0; // bytes of pixels before the writer's end
    Writer writer;
    writer.put(answerMark);
    putDate(writer, answer.reload);
    writer.putString(answer.language);
    writer.put(static_cast<std::uint32_t>(answer.widgets.size()));
    for (const AnsweredWidget& widget : answer.widgets) {
        writer.putString(widget.suffix);
        putDate(writer, widget.entryDate);
        putDate(writer, widget.reload);
        writer.put(static_cast<std::uint32_t>(widget.texts.size()));
        for (const std::string& text : widget.texts) {
            writer.putString(text);
        }
        if (const auto* file = std::get_if<std::string>(&widget.drawing)) {
            writer.put(Payload::file);
            writer.putString(*file);
            continue;
        }
        const AnsweredPixels pixels = viewOf(widget.drawing);
        writer.put(Payload::pixels);
        writer.put(static_cast<std::int32_t>(pixels.width));
        writer.put(static_cast<std::int32_t>(pixels.height));
        writer.put(static_cast<std::int32_t>(pixels.scale));
        writer.align(inserted);
        const std::string_view bytes(reinterpret_cast<const char*>(pixels.pixels),
                                     static_cast<std::size_t>(pixels.width) *
                                         static_cast<std::size_t>(pixels.height) *
                                         sizeof(std::uint32_t));
        encoded.pixels_.emplace_back(writer.bytes.size(), bytes);
        inserted += bytes.size();
    }
    writer.put(static_cast<std::uint32_t>(answer.failures.size()));
    for (const WidgetFailure& failure : answer.failures) {
        writer.putString(failure.suffix);
        // Cut to what decodeAnswer accepts, so that a long reason does not cost the whole answer:
        // of 5000 bytes, the first 4096 are kept.
        writer.putString(failure.reason.substr(0, longestText));
    }
    encoded.bytes_ = std::move(writer.bytes);
    return encoded;
}

// The pictures returned point into `bytes`, and each shares `owner`, which must keep that memory
// alive. One bad part refuses the whole answer.
Result<DrawingAnswer> decodeAnswer(std::span<const std::byte> bytes,
                                   std::shared_ptr<const void> owner) {
    if (bytes.size() > largestAnswer) {
        return malformed("too large");
    }
    Reader reader(bytes);
    std::uint32_t mark = 0;
    std::uint32_t count = 0;
    DrawingAnswer answer;
    if (!reader.get(mark) || mark != answerMark || !getDate(reader, answer.reload) ||
        !reader.getString(answer.language, longestLanguage) || !reader.get(count) ||
        count > mostWidgets) {
        return malformed("header");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        Result<AnsweredWidget> widget = readWidget(reader, owner);
        if (!widget) {
            return widget.error();
        }
        answer.widgets.push_back(std::move(widget).value());
    }
    if (!reader.get(count) || count > mostWidgets) {
        return malformed("failures");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        WidgetFailure failure;
        if (!reader.getString(failure.suffix, longestSuffix) ||
            !reader.getString(failure.reason, longestText)) {
            return malformed("failure");
        }
        answer.failures.push_back(std::move(failure));
    }
    // The layout must use up the bytes exactly; a remainder means that the two sides disagree
    // about it.
    if (reader.left() != 0) {
        return malformed("bytes after the last widget");
    }
    return answer;
}

std::string encodeRequest(const DrawingOptions& options) {
    Writer writer;
    writer.put(requestMark);
    writer.put(static_cast<std::uint32_t>(options.request));
    writer.put(static_cast<std::int32_t>(options.scale));
    writer.put(static_cast<std::uint32_t>(options.format));
    writer.put(static_cast<std::uint32_t>(options.widgets.size()));
    for (const std::string& suffix : options.widgets) {
        writer.putString(suffix);
    }
    return std::move(writer.bytes);
}

Result<DrawingOptions> decodeRequest(std::span<const std::byte> bytes) {
    Reader reader(bytes);
    std::uint32_t mark = 0;
    std::uint32_t request = 0;
    std::int32_t scale = 0;
    std::uint32_t format = 0;
    std::uint32_t count = 0;
    // The tests run left to right, so each value is read before it is compared. The enums are
    // bounded before the casts below; a new enumerator beyond `timeline` or `pdf` needs its bound
    // raised here.
    if (bytes.size() > largestRequest || !reader.get(mark) || mark != requestMark ||
        !reader.get(request) || request > static_cast<std::uint32_t>(WidgetRequest::timeline) ||
        !reader.get(scale) || scale < 1 || scale > largestScale || !reader.get(format) ||
        format > static_cast<std::uint32_t>(OutputFormat::pdf) || !reader.get(count) ||
        count > mostWidgets) {
        return Failure{"malformed request"};
    }
    DrawingOptions options;
    options.request = static_cast<WidgetRequest>(request);
    options.scale = scale;
    options.format = static_cast<OutputFormat>(format);
    // Only the length of a suffix is checked here, not whether a widget has it.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string suffix;
        if (!reader.getString(suffix, longestSuffix)) {
            return Failure{"malformed request"};
        }
        options.widgets.push_back(std::move(suffix));
    }
    if (reader.left() != 0) {
        return Failure{"malformed request"};
    }
    return options;
}

} // namespace tirelo
