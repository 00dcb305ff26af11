#pragma once

// The outcome of an operation that can fail for a reason worth telling the user: its value, or
// a failure. A failure carries a code, on which callers branch, and a reason of one short
// sentence ("Permission denied", "not a folder"), which people read.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tirelo {

// What kind of failure it is, for the callers that handle some kinds apart. The numbers never
// change meaning: they cross between the program's processes.
enum class Code : std::uint8_t {
    failed = 1,      // no kind a caller tells apart: the reason says it all
    tooLarge = 2,    // larger than allowed (a file, an answer)
    malformed = 3,   // bytes that do not say what they must (a request, an answer)
    timeLimit = 4,   // a drawing stopped after its time limit
    killed = 5,      // a process stopped by a signal, or without an answer
    notConfined = 6, // the kernel refused the confinement a drawing needs
    gone = 7,        // the process that was asked has ended: nothing more can be asked
    fonts = 8,       // a font file cannot be read, is damaged, or changed since it was opened
};
inline constexpr Code lastCode = Code::fonts;

struct Failure {
    Code code = Code::failed;
    std::string reason;

    explicit Failure(std::string why) : reason(std::move(why)) {}
    Failure(Code kind, std::string why) : code(kind), reason(std::move(why)) {}
    // The same kind of failure, with the reason put in context: "cannot write x: " + reason.
    Failure within(const std::string& context) const { return {code, context + reason}; }
};

// `Error` is Failure, or a failure of the same shape (a `code` and a `reason`) that says more.
template <class T, class Error = Failure> class [[nodiscard]] Result {
  public:
    Result(T value) : outcome_(std::move(value)) {}         // NOLINT: a value succeeds
    Result(Error failure) : outcome_(std::move(failure)) {} // NOLINT: a failure fails

    bool ok() const { return std::holds_alternative<T>(outcome_); }
    bool has_value() const { return ok(); } // NOLINT: named as std::optional's and std::expected's
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & { return std::get<T>(outcome_); }
    const T& value() const& { return std::get<T>(outcome_); }
    T&& value() && { return std::get<T>(std::move(outcome_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); } // NOLINT

    // The failure, its code and its reason; only when !ok().
    const Error& error() const { return std::get<Error>(outcome_); }
    auto code() const { return error().code; }
    const std::string& reason() const { return error().reason; }

    // Equal when both hold equal values, or both failed with the same code and reason.
    friend bool operator==(const Result& a, const Result& b) {
        if (a.ok() != b.ok()) {
            return false;
        }
        return a.ok() ? a.value() == b.value() : a.code() == b.code() && a.reason() == b.reason();
    }

  private:
    std::variant<T, Error> outcome_;
};

// The outcome of an operation that gives nothing back when it succeeds.
template <class Error> class [[nodiscard]] Result<void, Error> {
  public:
    Result() = default;
    Result(Error failure) : failure_(std::move(failure)) {} // NOLINT: a failure fails

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const Error& error() const { return *failure_; }
    auto code() const { return error().code; }
    const std::string& reason() const { return error().reason; }

  private:
    std::optional<Error> failure_;
};

using Status = Result<void>;

} // namespace tirelo
