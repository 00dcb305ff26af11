#pragma once

#include <string>
#include <string_view>

namespace tirelo {

// `text` made safe inside XML or HTML, as element content or a quoted attribute value: & < > " '
// become entities ("Tom &amp; &quot;Jerry&quot;").
std::string markupEscaped(std::string_view text);

} // namespace tirelo
