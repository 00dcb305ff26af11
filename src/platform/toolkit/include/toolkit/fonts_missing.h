#pragma once

#include <stdexcept>

namespace tirelo {

// Raised once, at first use, when the font files cannot be found; its message says which
// package to install.
class FontsMissing : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace tirelo
