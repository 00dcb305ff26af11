// Modifiers that change how their one child is proposed, sized or placed: fixed and flexible
// frames, padding, offset, position and fixedSize.

#include <algorithm>
#include <cmath>

#include "toolkit/layout_engine.h"

namespace tirelo {

namespace {

// One axis of a flexible frame. A maximum below the minimum is raised to it.
struct Bounds {
    std::optional<double> min;
    std::optional<double> ideal;
    std::optional<double> max;

    Bounds(std::optional<double> lower, std::optional<double> idealLength,
           std::optional<double> upper)
        : min(lower), ideal(idealLength), max(upper) {
        if (min && max && *max < *min)
            max = min;
    }

    // An unspecified proposal is replaced by the ideal length when there is one.
    std::optional<double> resolve(std::optional<double> proposal) const {
        return proposal ? proposal : ideal;
    }

    // The parent's proposal clamped to [min, max]; nil stays nil.
    std::optional<double> childProposal(std::optional<double> proposal) const {
        std::optional<double> length = resolve(proposal);
        if (!length)
            return std::nullopt;
        double value = *length;
        if (min)
            value = std::max(value, *min);
        if (max)
            value = std::min(value, *max);
        return value;
    }

    // The frame's own length from the proposal and the child's answer `child`.
    double length(std::optional<double> proposal, double child) const {
        std::optional<double> length = resolve(proposal);
        if (!length) {
            return (min && max) ? std::clamp(child, *min, *max) : child;
        }
        double p = *length;
        if (min && max)
            return std::clamp(p, *min, *max);
        if (max)
            return p > child ? std::min(p, *max) : child;
        if (min)
            return p < child ? std::max(p, *min) : child;
        return child;
    }
};

Bounds widthBounds(const FlexibleFrame& f) {
    return {f.minWidth, f.idealWidth, f.maxWidth};
}
Bounds heightBounds(const FlexibleFrame& f) {
    return {f.minHeight, f.idealHeight, f.maxHeight};
}

// Lengths taken off a proposal: finite ones shrink, floored at 0; nil and infinity stay.
std::optional<double> inset(std::optional<double> proposal, double insets) {
    if (!proposal || std::isinf(*proposal))
        return proposal;
    return std::max(0.0, *proposal - insets);
}

struct Insets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
};

Insets paddingInsets(const PaddingModifier& padding) {
    Insets insets;
    if (contains(padding.edges, Edges::top))
        insets.top = padding.length;
    if (contains(padding.edges, Edges::leading))
        insets.leading = padding.length;
    if (contains(padding.edges, Edges::bottom))
        insets.bottom = padding.length;
    if (contains(padding.edges, Edges::trailing))
        insets.trailing = padding.length;
    return insets;
}

// Places the one child of a modifier at `origin` with the proposal it was sized for.
void placeChild(LayoutEngine& engine, Element& child, Point origin, Proposal proposal,
                LayoutNode& out) {
    out.children.push_back(engine.place(child, origin, proposal));
}

// The child's origin inside `frame` for an alignment.
Point alignedOrigin(const Rect& frame, Size child, Alignment alignment) {
    return {frame.x + alignedOffset(frame.width, child.width, alignment.horizontal),
            frame.y + alignedOffset(frame.height, child.height, alignment.vertical)};
}

// The size a position modifier takes: the proposal, with unspecified parts from the child.
Size positionSize(LayoutEngine& engine, Element& child, Proposal proposal) {
    Size size{proposal.width.value_or(0), proposal.height.value_or(0)};
    if (!proposal.width || !proposal.height) {
        Size answer = engine.sizeThatFits(child, proposal);
        if (!proposal.width)
            size.width = answer.width;
        if (!proposal.height)
            size.height = answer.height;
    }
    return size;
}

// What each modifier proposes to its child.
Proposal fixedFrameProposal(const FrameSize& frame, Proposal proposal) {
    return {frame.width ? frame.width : proposal.width,
            frame.height ? frame.height : proposal.height};
}

Proposal flexibleFrameProposal(const FlexibleFrame& frame, Proposal proposal) {
    return {widthBounds(frame).childProposal(proposal.width),
            heightBounds(frame).childProposal(proposal.height)};
}

Proposal paddedProposal(const Insets& insets, Proposal proposal) {
    return {inset(proposal.width, insets.leading + insets.trailing),
            inset(proposal.height, insets.top + insets.bottom)};
}

Proposal fixedSizeProposal(const FixedSizeModifier& fixed, Proposal proposal) {
    return {fixed.horizontal ? std::nullopt : proposal.width,
            fixed.vertical ? std::nullopt : proposal.height};
}

} // namespace

// --- Fixed frames: a set dimension takes that value, an unset one follows the child -------------

Size FrameElement::size(LayoutEngine& engine, Proposal proposal) {
    Size answer = engine.sizeThatFits(*child, fixedFrameProposal(frame, proposal));
    return {frame.width.value_or(answer.width), frame.height.value_or(answer.height)};
}

void FrameElement::place(LayoutEngine& engine, const Rect& bounds, Proposal proposal,
                         LayoutNode& out) {
    Proposal inner = fixedFrameProposal(frame, proposal);
    Size answer = engine.sizeThatFits(*child, inner);
    placeChild(engine, *child, alignedOrigin(bounds, answer, frame.alignment), inner, out);
}

// --- Flexible frames: per axis, the proposal clamped to [min, max] ----------------------------

Size FlexibleFrameElement::size(LayoutEngine& engine, Proposal proposal) {
    Size answer = engine.sizeThatFits(*child, flexibleFrameProposal(frame, proposal));
    return {widthBounds(frame).length(proposal.width, answer.width),
            heightBounds(frame).length(proposal.height, answer.height)};
}

void FlexibleFrameElement::place(LayoutEngine& engine, const Rect& bounds, Proposal proposal,
                                 LayoutNode& out) {
    Proposal inner = flexibleFrameProposal(frame, proposal);
    Size answer = engine.sizeThatFits(*child, inner);
    placeChild(engine, *child, alignedOrigin(bounds, answer, frame.alignment), inner, out);
}

// --- Padding: the proposal less the insets, the child at the leading and top insets -----------

Size PaddingElement::size(LayoutEngine& engine, Proposal proposal) {
    Insets insets = paddingInsets(padding);
    Size answer = engine.sizeThatFits(*child, paddedProposal(insets, proposal));
    return {answer.width + insets.leading + insets.trailing,
            answer.height + insets.top + insets.bottom};
}

void PaddingElement::place(LayoutEngine& engine, const Rect& frame, Proposal proposal,
                           LayoutNode& out) {
    Insets insets = paddingInsets(padding);
    placeChild(engine, *child, {frame.x + insets.leading, frame.y + insets.top},
               paddedProposal(insets, proposal), out);
}

// --- Offset: layout unchanged; the subtree is drawn moved, and its frames say where -----------

Size OffsetElement::size(LayoutEngine& engine, Proposal proposal) {
    return engine.sizeThatFits(*child, proposal);
}

void OffsetElement::place(LayoutEngine& engine, const Rect&, Proposal proposal, LayoutNode& out) {
    out.frame.x += offset.x;
    out.frame.y += offset.y;
    placeChild(engine, *child, {out.frame.x, out.frame.y}, proposal, out);
}

// --- Position: takes the proposal; the child's centre at the point, in this node's space ------

Size PositionElement::size(LayoutEngine& engine, Proposal proposal) {
    return positionSize(engine, *child, proposal);
}

void PositionElement::place(LayoutEngine& engine, const Rect& frame, Proposal proposal,
                            LayoutNode& out) {
    Size size = positionSize(engine, *child, proposal);
    Proposal inner{size.width, size.height};
    Size answer = engine.sizeThatFits(*child, inner);
    placeChild(engine, *child,
               {frame.x + position.x - answer.width / 2, frame.y + position.y - answer.height / 2},
               inner, out);
}

// --- Fixed size: a fixed axis asks the child for its ideal length; overflow allowed -----------

Size FixedSizeElement::size(LayoutEngine& engine, Proposal proposal) {
    return engine.sizeThatFits(*child, fixedSizeProposal(fixed, proposal));
}

void FixedSizeElement::place(LayoutEngine& engine, const Rect& frame, Proposal proposal,
                             LayoutNode& out) {
    placeChild(engine, *child, {frame.x, frame.y}, fixedSizeProposal(fixed, proposal), out);
}

} // namespace tirelo
