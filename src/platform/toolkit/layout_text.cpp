// Text sizing: wrapping at the proposed width, as many lines as the height and line limit allow,
// and uniform shrinking down to the minimum scale factor before the text is cut.

#include <algorithm>
#include <cmath>

#include "platform/toolkit/layout_engine.h"

namespace tirelo {

namespace {

// Most lines a finite height could ask for; keeps huge heights clear of integer overflow.
constexpr double lineCountCeiling = 1e6;

// The search for the largest scale that fits stops when the bracket is this narrow.
constexpr double scalePrecision = 0.005;

// Lines whose total height exceeds the proposal by less than this share of a line still count as
// fitting, so that rounding in a height computed from line heights does not drop a line.
constexpr double lineTolerance = 0.01;

bool finite(std::optional<double> length) { return length && std::isfinite(*length); }

class TextFitter {
public:
    TextFitter(const TextMeasurer& measurer, Element& text, Proposal proposal)
        : measurer_(measurer),
          environment_(text.environment),
          string_(std::get<TextNode>(text.node->content).string),
          measured_(text.measured),
          proposal_(proposal) {
        if (proposal_.width) proposal_.width = std::max(0.0, *proposal_.width);
    }

    // The box at `scale` × the font size, with the lines the height and line limit allow.
    TextBox measureAt(double scale) {
        TextSpec spec = specAt(scale);
        std::optional<int> lines = environment_.lineLimit;
        if (finite(proposal_.height)) {
            double lineHeight = measurer_.lineHeight(spec);
            // At least one line is shown, even when the height is smaller than a line.
            double visible = lineHeight > 0
                                 ? std::floor(std::max(0.0, *proposal_.height) / lineHeight + lineTolerance)
                                 : lineCountCeiling;
            int fromHeight = static_cast<int>(std::clamp(visible, 1.0, lineCountCeiling));
            lines = lines ? std::min(*lines, fromHeight) : fromHeight;
        }
        for (const MeasuredText& seen : measured_) {
            if (seen.fontSize == spec.fontSize && seen.width == proposal_.width && seen.maxLines == lines) {
                return seen.box;
            }
        }
        TextBox box = measurer_.measure(spec, proposal_.width, lines);
        measured_.push_back({spec.fontSize, proposal_.width, lines, box});
        return box;
    }

    bool fits(const TextBox& box, double scale) const {
        if (box.truncated) return false;
        if (!finite(proposal_.height)) return true;
        double lineHeight = measurer_.lineHeight(specAt(scale));
        return box.size.height <= *proposal_.height + lineTolerance * lineHeight;
    }

    // An ideal proposal (no width and no height to fit in) always gets the unscaled text.
    bool mayShrink() const {
        return environment_.minimumScaleFactor < 1 && (finite(proposal_.width) || finite(proposal_.height));
    }

    TextLayout fit() {
        TextLayout result{proposal_, 1, measureAt(1)};
        result.proposal = proposal_;
        if (!mayShrink() || fits(result.box, 1)) return result;

        // The smallest scale is the last resort: when even it does not fit, the text is drawn at
        // that scale and cut.
        double low = std::clamp(environment_.minimumScaleFactor, 0.0, 1.0);
        TextBox lowBox = measureAt(low);
        if (fits(lowBox, low)) {
            double high = 1;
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
        }
        result.scale = low;
        result.box = std::move(lowBox);
        return result;
    }

private:
    TextSpec specAt(double scale) const {
        return TextSpec{string_, environment_.font.size * scale, environment_.font.weight,
                        environment_.monospacedDigit};
    }

    const TextMeasurer& measurer_;
    const Environment& environment_;
    const std::string& string_;
    std::vector<MeasuredText>& measured_;
    Proposal proposal_;
};

} // namespace

const TextLayout& textLayout(LayoutEngine& engine, Element& text, Proposal proposal) {
    for (const TextLayout& seen : text.texts) {
        if (seen.proposal == proposal) return seen;
    }
    TextLayout fitted = TextFitter(engine.measurer(), text, proposal).fit();
    fitted.proposal = proposal; // keyed by the proposal as asked, before any flooring
    text.texts.push_back(std::move(fitted));
    return text.texts.back();
}

TextDrawing textDrawing(const Element& text, const TextLayout& layout) {
    const Environment& environment = text.environment;
    TextDrawing drawing;
    drawing.string = std::get<TextNode>(text.node->content).string;
    drawing.shown = layout.box.shown;
    drawing.fontSize = environment.font.size * layout.scale;
    drawing.weight = environment.font.weight;
    drawing.monospacedDigit = environment.monospacedDigit;
    drawing.color = environment.foreground;
    drawing.baseline = layout.box.baseline;
    drawing.shaped = layout.box.shaped;
    return drawing;
}

} // namespace tirelo
