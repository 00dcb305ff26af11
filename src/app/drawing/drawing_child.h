#pragma once

// A drawing child of the drawing service: forked ahead, it waits for one request, then opens the
// data folder as it is at that moment, confines itself to it and the fonts, draws, answers with
// a sealed memory file and exits.

#include "app/drawing/drawing_service.h"

namespace tirelo {

// Runs in the child just forked, with `channel` to the drawing process and `nothing` open on
// /dev/null. With `first`, its --verbose note also says how it is confined. Never returns.
[[noreturn]] void drawInChild(int channel, int nothing, const DrawingServiceSettings& settings,
                              bool first);

} // namespace tirelo
