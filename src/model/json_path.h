#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tirelo {

// Where a reader stands in a JSON document: a chain of member names and array indices that
// lives on the reader's stack and is spelled out only when a fault is reported.
class JsonPath {
  public:
    static JsonPath root() { return JsonPath(nullptr, {}, 0); }

    JsonPath member(std::string_view key) const { return JsonPath(this, key, 0); }
    JsonPath element(std::size_t index) const { return JsonPath(this, {}, index); }

    // "(root)", "budget.pace", "upcoming[3].amount"
    std::string text() const;

  private:
    JsonPath(const JsonPath* parent, std::string_view key, std::size_t index)
        : parent_(parent), key_(key), index_(index) {}

    void append(std::string& out) const;

    const JsonPath* parent_;
    std::string_view key_; // empty for an array element
    std::size_t index_;
};

} // namespace tirelo
