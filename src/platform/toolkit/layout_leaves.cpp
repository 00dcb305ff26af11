// The leaf views: shapes (and gradients used as views), pictures, spacers and geometry readers.

#include <algorithm>
#include <cmath>

#include "toolkit/layout_engine.h"

namespace tirelo {

namespace {

// What a view that takes the proposal answers for a length the proposal leaves open.
constexpr double openLength = 10;

// A spacer's length along an axis: the proposal, never less than its minimum.
double spacerLength(double minLength, std::optional<double> proposal) {
    if (!proposal)
        return minLength;
    return std::max(minLength, *proposal);
}

} // namespace

Size proposalOrDefault(Proposal proposal) {
    return {proposal.width.value_or(openLength), proposal.height.value_or(openLength)};
}

// --- Shapes ---------------------------------------------------------------------------------

LayoutKind ShapeElement::kind() const {
    switch (drawing.kind) {
    case ShapeKind::rectangle:
        return LayoutKind::rectangle;
    case ShapeKind::roundedRectangle:
        return LayoutKind::roundedRectangle;
    case ShapeKind::capsule:
        return LayoutKind::capsule;
    case ShapeKind::circle:
        return LayoutKind::circle;
    }
    return LayoutKind::rectangle;
}

Size ShapeElement::size(LayoutEngine&, Proposal proposal) {
    return proposalOrDefault(proposal);
}

void ShapeElement::place(LayoutEngine&, const Rect&, Proposal, LayoutNode& out) {
    out.shape = drawing;
}

// --- Pictures -------------------------------------------------------------------------------

Size ImageElement::size(LayoutEngine&, Proposal proposal) {
    Size natural;
    if (image->picture) {
        natural = {static_cast<double>(image->picture->width()),
                   static_cast<double>(image->picture->height())};
    }
    // A picture that is not resizable is as many points as it has pixels.
    if (!image->resizable)
        return natural;

    if (!image->contentMode || natural.width <= 0 || natural.height <= 0) {
        return {proposal.width.value_or(natural.width), proposal.height.value_or(natural.height)};
    }

    // Keeping its proportions: the largest (fit) or smallest (fill) scaling that the finite
    // proposed lengths allow; with none, the natural size.
    std::optional<double> scale;
    auto consider = [&](std::optional<double> length, double naturalLength) {
        if (!length || !std::isfinite(*length))
            return;
        double candidate = std::max(0.0, *length) / naturalLength;
        if (!scale) {
            scale = candidate;
        } else {
            scale = *image->contentMode == ContentMode::fit ? std::min(*scale, candidate)
                                                            : std::max(*scale, candidate);
        }
    };
    consider(proposal.width, natural.width);
    consider(proposal.height, natural.height);
    double s = scale.value_or(1);
    return {natural.width * s, natural.height * s};
}

void ImageElement::place(LayoutEngine&, const Rect&, Proposal, LayoutNode& out) {
    out.image = ImageDrawing{image->picture, image->interpolation};
}

// --- Spacers --------------------------------------------------------------------------------

Size SpacerElement::size(LayoutEngine&, Proposal proposal) {
    if (!axis) {
        // Outside a stack a spacer grows both ways.
        return {spacerLength(minLength, proposal.width), spacerLength(minLength, proposal.height)};
    }
    // In a stack it grows along the stack and takes no room across it.
    if (*axis == StackAxis::vertical)
        return {0, spacerLength(minLength, proposal.height)};
    return {spacerLength(minLength, proposal.width), 0};
}

// --- Geometry readers -----------------------------------------------------------------------

// A geometry reader takes what it is offered; it has no size of its own to fall back on.
Size ReaderElement::size(LayoutEngine&, Proposal proposal) {
    return proposalOrDefault(proposal);
}

void ReaderElement::place(LayoutEngine& engine, const Rect& frame, Proposal, LayoutNode& out) {
    // The content sees the reader's full size and starts at its top-left corner.
    Size size{frame.width, frame.height};
    // The elements point into the view's nodes: the view lives until they are placed.
    const View content = reader->content(size);
    Element element = buildElement(content, environment);
    out.children.push_back(engine.place(element, {frame.x, frame.y}, {size.width, size.height}));
}

} // namespace tirelo
