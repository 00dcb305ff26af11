#pragma once

#include <optional>

#include "platform/toolkit/view.h"

namespace tirelo {

// A flexible frame that caps the size only: the given maxima, every other bound unset.
inline FlexibleFrame maxSizeFrame(std::optional<double> maxWidth, std::optional<double> maxHeight,
                                  Alignment alignment) {
    FlexibleFrame frame;
    frame.maxWidth = maxWidth;
    frame.maxHeight = maxHeight;
    frame.alignment = alignment;
    return frame;
}

} // namespace tirelo
