#pragma once

namespace tirelo {

// From this size in points the system font is drawn with its display cut (Inter Display),
// whose letters are set tighter than the text cut's below it.
inline constexpr double displayFaceSize = 20;

// The system font at a size in points and a weight. No design other than the default exists.
struct Font {
    enum class Weight { regular = 400, medium = 500, semibold = 600, bold = 700 };

    double size = 17;
    Weight weight = Weight::regular;

    static constexpr Font system(double size, Weight weight = Weight::regular) {
        return {size, weight};
    }
    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace tirelo
