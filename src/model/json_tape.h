#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tirelo {

// One JSON document flattened into tokens in document order. Readers walk it like a tree
// (containers know where they end) without the cost of a node per value; the texts of strings
// and keys sit end to end in one buffer, so a tape costs a few allocations however long it is.
enum class TokenKind : std::uint8_t { null, boolean, number, string, key, object, array };

struct Token {
    TokenKind kind = TokenKind::null;
    bool boolean = false;
    std::uint32_t end = 0;        // object and array: index of the first token after the container
    std::uint32_t textOffset = 0; // string and key: where the text starts in JsonTape::texts
    std::uint32_t textLength = 0;
    double number = 0;
};

struct JsonTape {
    std::vector<Token> tokens;
    std::string texts;

    std::string_view text(const Token& token) const {
        return std::string_view(texts).substr(token.textOffset, token.textLength);
    }

    // Index of the token after the value that starts at `at`.
    std::size_t after(std::size_t at) const {
        const Token& token = tokens[at];
        return token.kind == TokenKind::object || token.kind == TokenKind::array ? token.end
                                                                                 : at + 1;
    }
};

// Decides whether an object member is worth keeping; dropped members are still checked for
// well-formedness but leave no token behind.
using KeepMember = bool (*)(std::string_view key);

// Parses one strict JSON document (UTF-8, an optional byte order mark, nothing after the value).
// Every number becomes the nearest double; a number beyond the double range is a syntax error.
// A container opened inside `keptDepth` others keeps only its kind: its contents are checked
// and dropped, so deep nesting costs no memory. Inputs of 4 GiB or more are refused (token
// positions are 32-bit). Gives the tape or a one-line reason. Never throws, except
// std::bad_alloc.
std::variant<JsonTape, std::string> parseJsonTape(std::string_view json, KeepMember keepMember,
                                                  std::size_t keptDepth);

} // namespace tirelo
