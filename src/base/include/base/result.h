#pragma once

// The outcome of an operation that can fail for a reason worth telling the user: its value, or
// a failure whose reason is one short sentence ("Permission denied", "not a folder").

#include <string>
#include <utility>
#include <variant>

namespace tirelo {

struct Failure {
    std::string reason;
};

template <class T> class [[nodiscard]] Result {
  public:
    Result(T value) : outcome_(std::move(value)) {}           // NOLINT: a value succeeds
    Result(Failure failure) : outcome_(std::move(failure)) {} // NOLINT: a failure fails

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

    // Why it failed; only when !ok().
    const std::string& reason() const { return std::get<Failure>(outcome_).reason; }

    // Equal when both hold equal values, or both failed for the same reason.
    friend bool operator==(const Result& a, const Result& b) {
        if (a.ok() != b.ok()) {
            return false;
        }
        return a.ok() ? a.value() == b.value() : a.reason() == b.reason();
    }

  private:
    std::variant<T, Failure> outcome_;
};

// The outcome of an operation that gives nothing back when it succeeds.
template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure.reason)), failed_(true) {} // NOLINT

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& reason() const { return failure_; }

  private:
    std::string failure_;
    bool failed_ = false;
};

using Status = Result<void>;

} // namespace tirelo
