#include "app/drawing/drawing_reply.h"

#include <cstring>

namespace tirelo {
namespace {

constexpr std::uint32_t replyMark = 0x31525754; // "TWR1"

} // namespace

std::string encodeReply(DrawingFault fault, std::string_view text) {
    std::string bytes(2 * sizeof(std::uint32_t), '\0');
    const auto code = static_cast<std::uint32_t>(fault);
    std::memcpy(bytes.data(), &replyMark, sizeof replyMark);
    std::memcpy(bytes.data() + sizeof replyMark, &code, sizeof code);
    bytes.append(text.substr(0, largestReply - bytes.size()));
    return bytes;
}

std::optional<Reply> decodeReply(const std::string& bytes) {
    std::uint32_t mark = 0;
    std::uint32_t code = 0;
    if (bytes.size() < 2 * sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    std::memcpy(&mark, bytes.data(), sizeof mark);
    std::memcpy(&code, bytes.data() + sizeof mark, sizeof code);
    if (mark != replyMark || code > static_cast<std::uint32_t>(DrawingFault::gone)) {
        return std::nullopt;
    }
    return Reply{static_cast<DrawingFault>(code), bytes.substr(2 * sizeof(std::uint32_t))};
}

} // namespace tirelo
