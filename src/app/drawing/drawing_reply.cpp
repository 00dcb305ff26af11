/*
 * Packs a reply into one flat message and unpacks it again: a fixed mark, the failure's code, then
 * the text up to the end of the message. Both numbers are copied in the machine's own byte order,
 * which suits two processes on one machine. Encoding cuts text that is too long, while decoding
 * refuses bytes it does not recognise.
 */
#include "app/drawing/drawing_reply.h"

#include <algorithm>
#include <cstring>

namespace tirelo {
namespace {

constexpr std::uint32_t replyMark = 0x31525754; // "TWR1"

} // namespace

// The code travels as its number, 0 for none.
std::size_t encodeReplyInto(std::span<char> into, std::optional<Code> failure,
                            std::string_view text) {
    constexpr std::size_t head = 2 * sizeof(std::uint32_t);
    if (into.size() < head) {
        return 0;
    }
    const std::uint32_t code = failure ? static_cast<std::uint32_t>(*failure) : 0;
    std::memcpy(into.data(), &replyMark, sizeof replyMark);
    std::memcpy(into.data() + sizeof replyMark, &code, sizeof code);
    // With 2000 bytes of text and a 1024-byte buffer, 1016 are kept and 1024 returned.
    const std::size_t kept = std::min({text.size(), into.size() - head, largestReply - head});
    std::memcpy(into.data() + head, text.data(), kept);
    return head + kept;
}

std::string encodeReply(std::optional<Code> failure, std::string_view text) {
    std::string bytes(largestReply, '\0');
    bytes.resize(encodeReplyInto(bytes, failure, text));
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
    // Checked before the cast below, so that no number past lastCode becomes a Code.
    if (mark != replyMark || code > static_cast<std::uint32_t>(lastCode)) {
        return std::nullopt;
    }
    return Reply{code == 0 ? std::nullopt : std::optional(static_cast<Code>(code)),
                 bytes.substr(2 * sizeof(std::uint32_t))};
}

} // namespace tirelo
