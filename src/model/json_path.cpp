/*
 * Spells a chain of path links as text, recursing to the root before adding each link, so names
 * and indices come out outermost first: "upcoming[3].amount".
 */
#include "json_path.h"

namespace tirelo {

std::string JsonPath::text() const {
    if (parent_ == nullptr) {
        return "(root)";
    }
    std::string out;
    append(out);
    return out;
}

void JsonPath::append(std::string& out) const {
    if (parent_ == nullptr) {
        return;
    }
    parent_->append(out);
    if (key_.empty()) {
        out += '[';
        out += std::to_string(index_);
        out += ']';
        return;
    }
    if (!out.empty()) {
        out += '.';
    }
    out += key_;
}

} // namespace tirelo
