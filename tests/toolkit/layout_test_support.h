#pragma once

// Shared helpers for the layout engine's tests: a fake measurer, fixed-size blocks and frame
// comparison with a tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "toolkit/fake_text_measurer.h"
#include "toolkit/layout.h"

namespace tirelo {

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "[" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "]";
}
inline std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << s.width << " × " << s.height;
}

namespace testing {

inline const FakeTextMeasurer& fakeMeasurer() {
    static const FakeTextMeasurer measurer;
    return measurer;
}

inline LayoutNode layOut(const View& view, Proposal proposal, Point origin = {}) {
    return layout(view, proposal, origin, fakeMeasurer());
}

// A block that is exactly w × h whatever it is offered.
inline View block(double w, double h) {
    return Rectangle().frame(FrameSize{w, h});
}

inline bool near(double a, double b, double tolerance) {
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::abs(a - b) <= tolerance;
}

inline ::testing::AssertionResult framesNear(const Rect& actual, const Rect& expected,
                                             double tolerance = 1e-6) {
    if (near(actual.x, expected.x, tolerance) && near(actual.y, expected.y, tolerance) &&
        near(actual.width, expected.width, tolerance) &&
        near(actual.height, expected.height, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "frame " << actual << ", expected " << expected;
}

} // namespace testing
} // namespace tirelo
