// Text sizing: wrapping at the proposed width, as many lines as the height and line limit allow,
// and uniform shrinking down to the minimum scale factor before the text is cut.

#include <algorithm>
#include <cmath>

#include "toolkit/layout_engine.h"

namespace tirelo {

namespace {

// Most lines a finite height could ask for; keeps huge heights clear of integer overflow.
constexpr double lineCountCeiling = 1e6;

// The search for the largest scale that fits stops when the bracket is this narrow.
constexpr double scalePrecision = 0.005;

// Lines whose total height exceeds the proposal by less than this share of a line still count as
// fitting, so that rounding in a height computed from line heights does not drop a line.
constexpr double lineTolerance = 0.01;

// How much room a natural line must leave to be taken as fitting a width without measuring.
constexpr double widthMargin = 0.01;

// Texts longer than this (in bytes) are measured only at the widths asked for: their natural
// line, which would serve every width that holds it, needs the whole text shaped, and a text
// that long holds no width a widget has.
constexpr std::size_t longestMeasuredWhole = 1024;

bool finite(std::optional<double> length) {
    return length && std::isfinite(*length);
}

class TextFitter {
  public:
    TextFitter(LayoutEngine& engine, TextElement& text, Proposal proposal)
        : engine_(engine), environment_(text.environment), string_(*text.string),
          measured_(text.measured), proposal_(proposal) {
        if (proposal_.width)
            proposal_.width = std::max(0.0, *proposal_.width);
    }

    // The box at `scale` × the font size, with the lines the height and line limit allow.
    TextBox measureAt(double scale) {
        StyledText styledText = styledTextAt(scale);
        std::optional<int> lines = environment_.lineLimit;
        if (lines)
            lines = std::max(1, *lines); // a text always shows its first line
        if (finite(proposal_.height)) {
            double lineHeight = engine_.lineHeight(styledText);
            // At least one line is shown, even when the height is smaller than a line.
            double visible =
                lineHeight > 0
                    ? std::floor(std::max(0.0, *proposal_.height) / lineHeight + lineTolerance)
                    : lineCountCeiling;
            int fromHeight = static_cast<int>(std::clamp(visible, 1.0, lineCountCeiling));
            lines = lines ? std::min(*lines, fromHeight) : fromHeight;
        }
        if (scale == 1 && (string_.size() <= longestMeasuredWhole || !finite(proposal_.width))) {
            // At full size a text is laid out the same for every width that holds its widest
            // natural line and every line count that holds all its lines; most texts fit so, and
            // one measure then serves all the proposals a stack makes.
            TextBox natural = measured(styledText, std::nullopt, std::nullopt);
            if (!natural.truncated && holds(natural, proposal_.width, lines))
                return natural;
        }
        return measured(styledText, proposal_.width, lines);
    }

    bool fits(const TextBox& box, double scale) {
        if (box.truncated)
            return false;
        if (!finite(proposal_.height))
            return true;
        double lineHeight = engine_.lineHeight(styledTextAt(scale));
        return box.size.height <= *proposal_.height + lineTolerance * lineHeight;
    }

    // An ideal proposal (no width and no height to fit in) always gets the unscaled text.
    bool mayShrink() const {
        return environment_.minimumScaleFactor < 1 &&
               (finite(proposal_.width) || finite(proposal_.height));
    }

    TextLayout fit() {
        TextLayout result{proposal_, 1, measureAt(1)};
        if (!mayShrink() || fits(result.box, 1))
            return result;

        // The face changes at the display size: each face's widths grow with the size, but the
        // text cut just below that size is wider than the display cut just above it, so the
        // sizes of each face are searched on their own, the larger ones first.
        const double minimum = std::clamp(environment_.minimumScaleFactor, 0.0, 1.0);
        double high = 1;
        const double displayFrom = displayFaceSize / environment_.font.size;
        if (minimum < displayFrom && displayFrom < 1) {
            if (std::optional<TextLayout> found = largestFitting(displayFrom, 1)) {
                return *found;
            }
            high = displayFrom;
        }
        if (std::optional<TextLayout> found = largestFitting(minimum, high)) {
            return *found;
        }
        // The smallest scale is the last resort: when even it does not fit, the text is drawn at
        // that scale and cut.
        result.scale = minimum;
        result.box = measureAt(minimum);
        return result;
    }

    // The largest scale in [low, high) that fits (`low` itself when only it does), by
    // bisection; nullopt when `low` does not fit.
    std::optional<TextLayout> largestFitting(double low, double high) {
        TextBox lowBox = measureAt(low);
        if (!fits(lowBox, low)) {
            return std::nullopt;
        }
        while (high - low > scalePrecision) {
            double middle = (low + high) / 2;
            TextBox box = measureAt(middle);
            if (fits(box, middle)) {
                low = middle;
                lowBox = std::move(box);
            } else {
                high = middle;
            }
        }
        return TextLayout{proposal_, low, std::move(lowBox)};
    }

  private:
    TextBox measured(const StyledText& styledText, std::optional<double> width,
                     std::optional<int> lines) {
        for (const MeasuredText& seen : measured_) {
            if (seen.fontSize == styledText.fontSize && seen.width == width &&
                seen.maxLines == lines) {
                return seen.box;
            }
        }
        TextBox box = engine_.measurer().measure(styledText, width, lines);
        if (measured_.empty())
            measured_.reserve(4);
        measured_.push_back({styledText.fontSize, width, lines, box});
        return box;
    }

    static bool holds(const TextBox& natural, std::optional<double> width,
                      std::optional<int> lines) {
        if (lines && natural.lineCount > *lines)
            return false;
        // A line within a hair of the width is measured at that width: the measurer's own
        // rounding decides whether it wraps.
        return !finite(width) || natural.size.width + widthMargin <= *width;
    }

    StyledText styledTextAt(double scale) const {
        return StyledText{string_, environment_.font.size * scale, environment_.font.weight,
                          environment_.monospacedDigit};
    }

    LayoutEngine& engine_;
    const Environment& environment_;
    const std::string& string_;
    std::vector<MeasuredText>& measured_;
    Proposal proposal_;
};

} // namespace

const TextLayout& TextElement::layoutFor(LayoutEngine& engine, Proposal proposal) {
    for (const TextLayout& seen : layouts) {
        if (seen.proposal == proposal)
            return seen;
    }
    TextLayout fitted = TextFitter(engine, *this, proposal).fit();
    fitted.proposal = proposal; // keyed by the proposal as asked, before any flooring
    if (layouts.empty())
        layouts.reserve(4);
    layouts.push_back(std::move(fitted));
    return layouts.back();
}

Size TextElement::size(LayoutEngine& engine, Proposal proposal) {
    return layoutFor(engine, proposal).box.size;
}

void TextElement::place(LayoutEngine& engine, const Rect&, Proposal proposal, LayoutNode& out) {
    const TextLayout& layout = layoutFor(engine, proposal);
    TextDrawing drawing;
    drawing.string = *string;
    drawing.shown = layout.box.shown;
    drawing.fontSize = environment.font.size * layout.scale;
    drawing.weight = environment.font.weight;
    drawing.monospacedDigit = environment.monospacedDigit;
    drawing.color = environment.foreground;
    drawing.baseline = layout.box.baseline;
    drawing.shaped = layout.box.shaped;
    drawing.failure = layout.box.failure;
    out.text = std::move(drawing);
}

} // namespace tirelo
