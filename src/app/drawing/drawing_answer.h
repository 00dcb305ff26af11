#pragma once

// What travels between a process that asks for drawings and the process that draws them: the
// request (which kind of entry, at which scale, which widgets, in which format) and the answer
// (the reload date, then each widget's picture with the texts it shows). The answer is written
// by a confined child that read untrusted files, so its reader trusts none of its numbers: every
// size is checked against the bytes that are really there before anything is allocated.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/drawing/drawing_path.h"
#include "base/result.h"
#include "toolkit/layout.h"

namespace tirelo {

// The texts a laid-out widget shows, in reading order (as drawn, after truncation): its
// accessible description.
std::vector<std::string> shownTexts(const LayoutNode& root);

// A widget's pixels as an answer read holds them, where they lie in the answer's bytes:
// premultiplied ARGB32, rows of `width` pixels without padding, kept by `owner` (the mapped
// answer), which nobody writes.
struct AnsweredPixels {
    int width = 0;
    int height = 0;
    int scale = 1;
    const std::uint32_t* pixels = nullptr;
    std::shared_ptr<const void> owner;
};

// One widget of an answer.
struct AnsweredWidget {
    std::string suffix;             // its kind suffix, "budget"
    std::vector<std::string> texts; // shownTexts() of its laid-out tree
    // Its file in the request's format, or its pixels: as drawn (in the drawing child) or as
    // read from an answer.
    std::variant<std::string, DrawnPixels, AnsweredPixels> drawing;
    // The date of the entry shown, and when its timeline asked to be reloaded (for reports).
    std::chrono::system_clock::time_point entryDate;
    std::optional<std::chrono::system_clock::time_point> reload;
};

struct DrawingAnswer {
    // The earliest reload date the timelines asked for; nullopt: only on a change.
    std::optional<std::chrono::system_clock::time_point> reload;
    // The language of the snapshot ("en"), empty when it has none or none was read: the window
    // process follows it for its own texts without reading the data files.
    std::string language;
    std::vector<AnsweredWidget> widgets;
    // The widgets asked for that could not be drawn, with why; the others are in `widgets`.
    std::vector<WidgetFailure> failures;
};

// The most an answer may hold: three widgets at 3× take 4.3 MB, a PDF of the three far less.
constexpr std::size_t largestAnswer = 64u << 20;

// Collects each drawn widget into an answer.
class AnswerCollector final : public DrawingSink {
  public:
    explicit AnswerCollector(Takes takes) : takes_(takes) {}
    Takes takes() const override { return takes_; }
    Status take(const DrawnWidget& widget, Drawing drawing) override;

    DrawingAnswer answer;

  private:
    Takes takes_;
};

// An answer's bytes, its pictures' pixels left where they were drawn: pieces() in turn are the
// whole answer, which makes the pixels' one copy the one into the memory file sent.
class EncodedAnswer {
  public:
    std::size_t size() const;
    std::vector<std::string_view> pieces() const;
    std::string joined() const;

  private:
    friend EncodedAnswer encodeAnswer(const DrawingAnswer& answer);
    std::string bytes_;
    // The pixels, each to go in before the byte of bytes_ at its offset.
    std::vector<std::pair<std::size_t, std::string_view>> pixels_;
};

// Each picture's pixels start at a multiple of 64 bytes from the answer's start, so that a
// reader can draw them in place from its mapping. `answer` must outlive the result.
EncodedAnswer encodeAnswer(const DrawingAnswer& answer);
// Reads an answer; any size that does not fit the bytes, or a count past the limits, is a
// failure ("malformed answer: ..."). Its pictures' pixels stay in `bytes`, which `owner` keeps.
Result<DrawingAnswer> decodeAnswer(std::span<const std::byte> bytes,
                                   std::shared_ptr<const void> owner = nullptr);

// A request as it travels: its kind, scale, format and widgets' kind suffixes.
std::string encodeRequest(const DrawingOptions& options);
Result<DrawingOptions> decodeRequest(std::span<const std::byte> bytes);
// Requests are small (a few suffixes); one larger than this is refused.
constexpr std::size_t largestRequest = 4096;

} // namespace tirelo
