#pragma once

#include <string_view>

#include "toolkit/color.h"

namespace tirelo {

// An opaque sRGB colour from a hex text such as "#5BD6A2". Number signs and spaces are trimmed
// from both ends; the leading hexadecimal digits are read (an optional 0x prefix allowed,
// reading stops at the first other character, overflow saturates) and their low 24 bits give
// red, green and blue. A text without leading digits gives black. Opacity is always 1.
Color colorFromHex(std::string_view text);

// The palette. Each colour is built on its first read, once, and shared afterwards.
const Color& backdropTop();    // #0A0918, top of the backdrop gradient
const Color& backdropBottom(); // #17133D, bottom of the backdrop gradient
const Color& incomeGreen();    // #5BD6A2, amounts that are income
const Color& alertCoral();     // #FF8A7A, negative amounts and an overspent budget
const Color& mutedWhite();     // white at opacity 0.62, secondary texts

} // namespace tirelo
