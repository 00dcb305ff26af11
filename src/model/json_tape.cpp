#include "json_tape.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace tirelo {
namespace {

using Json = nlohmann::json;

Token makeToken(TokenKind kind) {
    Token token;
    token.kind = kind;
    return token;
}

// Receives nlohmann's parse events and appends tokens. Members that `keepMember` refuses are
// skipped whole: their values, however deep, are only counted in and out.
class TapeBuilder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    TapeBuilder(KeepMember keepMember, std::size_t keptDepth, std::size_t inputSize)
        : keepMember_(keepMember), keptDepth_(keptDepth) {
        // Unescaped texts are never longer than their source, so the buffer never moves; a
        // token per eight bytes covers ordinary snapshots. Both only reserve address space.
        tape_.texts.reserve(inputSize);
        tape_.tokens.reserve(inputSize / 8);
    }

    bool null() { return scalar(makeToken(TokenKind::null)); }
    bool boolean(bool value) {
        Token token = makeToken(TokenKind::boolean);
        token.boolean = value;
        return scalar(token);
    }
    // nlohmann reports only numbers written with a minus sign as signed integers, so a zero
    // here was written "-0" and reads as negative zero, like "-0.0".
    bool number_integer(number_integer_t value) {
        return number(value == 0 ? -0.0 : static_cast<double>(value));
    }
    bool number_unsigned(number_unsigned_t value) { return number(static_cast<double>(value)); }
    bool number_float(number_float_t value, const string_t&) { return number(value); }
    bool string(string_t& value) {
        if (skipsValue()) {
            return true;
        }
        tape_.tokens.push_back(textToken(TokenKind::string, value));
        return true;
    }
    bool binary(binary_t&) { return false; } // never produced by the JSON parser

    bool start_object(std::size_t) { return open(TokenKind::object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(TokenKind::array); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        if (skipDepth_ > 0) {
            return true;
        }
        if (!keepMember_(key)) {
            skipNextValue_ = true;
            return true;
        }
        tape_.tokens.push_back(textToken(TokenKind::key, key));
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = error.what();
        return false;
    }

    JsonTape takeTape() { return std::move(tape_); }
    const std::string& error() const { return error_; }

  private:
    bool number(double value) {
        Token token = makeToken(TokenKind::number);
        token.number = value;
        return scalar(token);
    }

    // Whether the value that starts now is dropped: it lies inside a skipped value, or it is the
    // value of a refused member, which this call consumes. Every kind of value, scalar or not,
    // asks exactly once, so a refused member drops its own value and nothing after it.
    bool skipsValue() {
        if (skipDepth_ > 0) {
            return true;
        }
        if (skipNextValue_) {
            skipNextValue_ = false;
            return true;
        }
        return false;
    }

    Token textToken(TokenKind kind, const std::string& text) {
        Token token = makeToken(kind);
        token.textOffset = static_cast<std::uint32_t>(tape_.texts.size());
        token.textLength = static_cast<std::uint32_t>(text.size());
        tape_.texts += text;
        return token;
    }

    bool scalar(Token token) {
        if (skipsValue()) {
            return true;
        }
        tape_.tokens.push_back(token);
        return true;
    }

    bool open(TokenKind kind) {
        if (skipsValue()) {
            ++skipDepth_;
            return true;
        }
        Token token = makeToken(kind);
        if (open_.size() >= keptDepth_) {
            token.end = static_cast<std::uint32_t>(tape_.tokens.size() + 1);
            tape_.tokens.push_back(token);
            ++skipDepth_;
            return true;
        }
        open_.push_back(tape_.tokens.size());
        tape_.tokens.push_back(token);
        return true;
    }

    bool close() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        tape_.tokens[open_.back()].end = static_cast<std::uint32_t>(tape_.tokens.size());
        open_.pop_back();
        return true;
    }

    KeepMember keepMember_;
    std::size_t keptDepth_;
    JsonTape tape_;
    std::vector<std::size_t> open_;
    std::size_t skipDepth_ = 0;
    bool skipNextValue_ = false;
    std::string error_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] " and may quote raw input
// bytes; keep the sentence, and spell every byte that is not printable ASCII as \xNN.
std::string readableReason(std::string_view message) {
    if (message.starts_with('[')) {
        if (const auto close = message.find("] "); close != std::string_view::npos) {
            message.remove_prefix(close + 2);
        }
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string reason;
    reason.reserve(message.size());
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            reason += c;
        } else {
            reason += "\\x";
            reason += hex[byte >> 4];
            reason += hex[byte & 0xF];
        }
    }
    return reason;
}

} // namespace

std::variant<JsonTape, std::string> parseJsonTape(std::string_view json, KeepMember keepMember,
                                                  std::size_t keptDepth) {
    if (json.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return "the input is too large for the JSON reader";
    }
    // nlohmann takes a NUL byte for the end of the input and would accept "{}\0garbage". A raw
    // NUL is valid nowhere in JSON (inside a string it must be escaped), so refuse it first.
    if (const auto nul = json.find('\0'); nul != std::string_view::npos) {
        return "syntax error: a NUL byte at offset " + std::to_string(nul);
    }
    TapeBuilder builder(keepMember, keptDepth, json.size());
    const char* first = json.data();
    const bool ok = Json::sax_parse(first, first + json.size(), &builder);
    if (!ok) {
        return readableReason(builder.error());
    }
    return builder.takeTape();
}

} // namespace tirelo
