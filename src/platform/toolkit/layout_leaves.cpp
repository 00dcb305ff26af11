// Sizes of the leaf views: spacers, shapes (and gradients used as views) and pictures.

#include <algorithm>
#include <cmath>

#include "platform/toolkit/layout_engine.h"

namespace tirelo {

namespace {

// What a view that takes the proposal answers for an unspecified one.
constexpr double unspecifiedLength = 10;

// A spacer's length along an axis: the proposal, never less than its minimum.
double spacerLength(double minLength, std::optional<double> proposal) {
    if (!proposal) return minLength;
    return std::max(minLength, *proposal);
}

} // namespace

Size spacerSize(const Element& spacer, Proposal proposal) {
    double minLength = std::get<SpacerNode>(spacer.node->content).minLength;
    if (!spacer.spacerAxis) {
        // Outside a stack a spacer grows both ways.
        return {spacerLength(minLength, proposal.width), spacerLength(minLength, proposal.height)};
    }
    // In a stack it grows along the stack and takes no room across it.
    if (*spacer.spacerAxis == StackAxis::vertical) return {0, spacerLength(minLength, proposal.height)};
    return {spacerLength(minLength, proposal.width), 0};
}

Size shapeSize(Proposal proposal) {
    return {proposal.width.value_or(unspecifiedLength), proposal.height.value_or(unspecifiedLength)};
}

Size imageSize(const ImageNode& image, Proposal proposal) {
    Size natural;
    if (image.picture) {
        natural = {static_cast<double>(image.picture->width()),
                   static_cast<double>(image.picture->height())};
    }
    // A picture that is not resizable is as many points as it has pixels.
    if (!image.resizable) return natural;

    if (!image.contentMode || natural.width <= 0 || natural.height <= 0) {
        return {proposal.width.value_or(natural.width), proposal.height.value_or(natural.height)};
    }

    // Keeping its proportions: the largest (fit) or smallest (fill) scaling that the finite
    // proposed lengths allow; with none, the natural size.
    std::optional<double> scale;
    auto consider = [&](std::optional<double> length, double naturalLength) {
        if (!length || !std::isfinite(*length)) return;
        double candidate = std::max(0.0, *length) / naturalLength;
        if (!scale) {
            scale = candidate;
        } else {
            scale = *image.contentMode == ContentMode::fit ? std::min(*scale, candidate)
                                                           : std::max(*scale, candidate);
        }
    };
    consider(proposal.width, natural.width);
    consider(proposal.height, natural.height);
    double s = scale.value_or(1);
    return {natural.width * s, natural.height * s};
}

} // namespace tirelo
