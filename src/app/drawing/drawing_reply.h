#pragma once

// A reply, from a drawing child to the drawing process and from there to the asking process: the
// failure's code (none when a sealed memory file with the answer comes with it) and one line of
// text (the reason of a failure, or how the drawing went, for --verbose).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/drawing/drawing_service.h"

namespace tirelo {

constexpr std::size_t largestReply = 1024;
// Where a drawing child keeps its channel; 0 to 2 are /dev/null.
constexpr int channelSlot = 3;

struct Reply {
    std::optional<Code> failure;
    std::string text;
};

std::string encodeReply(std::optional<Code> failure, std::string_view text);
// The same into `into`, as much of `text` as fits; returns the bytes written. Allocates nothing,
// so that a signal handler can answer with it.
std::size_t encodeReplyInto(std::span<char> into, std::optional<Code> failure,
                            std::string_view text);
// nullopt when the bytes are not a reply.
std::optional<Reply> decodeReply(const std::string& bytes);

} // namespace tirelo
