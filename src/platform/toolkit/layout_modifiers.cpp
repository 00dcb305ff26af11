// Modifiers that change how their one child is proposed, sized or placed: fixed and flexible
// frames, padding, offset, position and fixedSize.

#include <algorithm>
#include <cmath>

#include "platform/toolkit/layout_engine.h"

namespace tirelo {

namespace {

// One axis of a flexible frame. A maximum below the minimum is raised to it.
struct Bounds {
    std::optional<double> min;
    std::optional<double> ideal;
    std::optional<double> max;

    Bounds(std::optional<double> lower, std::optional<double> idealLength, std::optional<double> upper)
        : min(lower), ideal(idealLength), max(upper) {
        if (min && max && *max < *min) max = min;
    }

    // An unspecified proposal is replaced by the ideal length when there is one.
    std::optional<double> resolve(std::optional<double> proposal) const {
        return proposal ? proposal : ideal;
    }

    // The parent's proposal clamped to [min, max]; nil stays nil.
    std::optional<double> childProposal(std::optional<double> proposal) const {
        std::optional<double> length = resolve(proposal);
        if (!length) return std::nullopt;
        double value = *length;
        if (min) value = std::max(value, *min);
        if (max) value = std::min(value, *max);
        return value;
    }

    // The frame's own length from the proposal and the child's answer `child`.
    double length(std::optional<double> proposal, double child) const {
        std::optional<double> length = resolve(proposal);
        if (!length) {
            return (min && max) ? std::clamp(child, *min, *max) : child;
        }
        double p = *length;
        if (min && max) return std::clamp(p, *min, *max);
        if (max) return p > child ? std::min(p, *max) : child;
        if (min) return p < child ? std::max(p, *min) : child;
        return child;
    }
};

Bounds widthBounds(const FlexibleFrame& f) { return {f.minWidth, f.idealWidth, f.maxWidth}; }
Bounds heightBounds(const FlexibleFrame& f) { return {f.minHeight, f.idealHeight, f.maxHeight}; }

// Lengths taken off a proposal: finite ones shrink, floored at 0; nil and infinity stay.
std::optional<double> inset(std::optional<double> proposal, double insets) {
    if (!proposal || std::isinf(*proposal)) return proposal;
    return std::max(0.0, *proposal - insets);
}

struct Insets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
};

Insets paddingInsets(const PaddingModifier& padding) {
    Insets insets;
    if (contains(padding.edges, Edges::top)) insets.top = padding.length;
    if (contains(padding.edges, Edges::leading)) insets.leading = padding.length;
    if (contains(padding.edges, Edges::bottom)) insets.bottom = padding.length;
    if (contains(padding.edges, Edges::trailing)) insets.trailing = padding.length;
    return insets;
}

const Modifier& modifierOf(const Element& element) {
    return std::get<ModifiedNode>(element.node->content).modifier;
}

Proposal childProposal(LayoutEngine& engine, Element& element, Proposal proposal);

// The size a position modifier takes: the proposal, with unspecified parts from the child.
Size positionSize(LayoutEngine& engine, Element& child, Proposal proposal) {
    Size size{proposal.width.value_or(0), proposal.height.value_or(0)};
    if (!proposal.width || !proposal.height) {
        Size answer = engine.sizeThatFits(child, proposal);
        if (!proposal.width) size.width = answer.width;
        if (!proposal.height) size.height = answer.height;
    }
    return size;
}

Proposal childProposal(LayoutEngine& engine, Element& element, Proposal proposal) {
    Element& child = element.children.front();
    const Modifier& modifier = modifierOf(element);
    switch (element.kind) {
    case ElementKind::frame: {
        const auto& frame = std::get<FrameSize>(modifier);
        return {frame.width ? frame.width : proposal.width,
                frame.height ? frame.height : proposal.height};
    }
    case ElementKind::flexibleFrame: {
        const auto& frame = std::get<FlexibleFrame>(modifier);
        return {widthBounds(frame).childProposal(proposal.width),
                heightBounds(frame).childProposal(proposal.height)};
    }
    case ElementKind::padding: {
        Insets insets = paddingInsets(std::get<PaddingModifier>(modifier));
        return {inset(proposal.width, insets.leading + insets.trailing),
                inset(proposal.height, insets.top + insets.bottom)};
    }
    case ElementKind::position: {
        Size size = positionSize(engine, child, proposal);
        return {size.width, size.height};
    }
    case ElementKind::fixedSize: {
        // A fixed axis asks the child for its ideal length.
        const auto& fixed = std::get<FixedSizeModifier>(modifier);
        return {fixed.horizontal ? std::nullopt : proposal.width,
                fixed.vertical ? std::nullopt : proposal.height};
    }
    default: return proposal; // offset
    }
}

} // namespace

Size modifierSize(LayoutEngine& engine, Element& element, Proposal proposal) {
    Element& child = element.children.front();
    const Modifier& modifier = modifierOf(element);
    if (element.kind == ElementKind::position) return positionSize(engine, child, proposal);

    Size answer = engine.sizeThatFits(child, childProposal(engine, element, proposal));
    switch (element.kind) {
    case ElementKind::frame: {
        const auto& frame = std::get<FrameSize>(modifier);
        return {frame.width.value_or(answer.width), frame.height.value_or(answer.height)};
    }
    case ElementKind::flexibleFrame: {
        const auto& frame = std::get<FlexibleFrame>(modifier);
        return {widthBounds(frame).length(proposal.width, answer.width),
                heightBounds(frame).length(proposal.height, answer.height)};
    }
    case ElementKind::padding: {
        Insets insets = paddingInsets(std::get<PaddingModifier>(modifier));
        return {answer.width + insets.leading + insets.trailing,
                answer.height + insets.top + insets.bottom};
    }
    default: return answer; // offset, fixedSize
    }
}

void placeModifier(LayoutEngine& engine, Element& element, const Rect& frame, Proposal proposal,
                   LayoutNode& out) {
    Element& child = element.children.front();
    const Modifier& modifier = modifierOf(element);
    Proposal inner = childProposal(engine, element, proposal);
    Size answer = engine.sizeThatFits(child, inner);

    Point origin{frame.x, frame.y};
    switch (element.kind) {
    case ElementKind::frame:
    case ElementKind::flexibleFrame: {
        Alignment alignment = element.kind == ElementKind::frame
                                  ? std::get<FrameSize>(modifier).alignment
                                  : std::get<FlexibleFrame>(modifier).alignment;
        origin.x += alignedOffset(frame.width, answer.width, alignment.horizontal);
        origin.y += alignedOffset(frame.height, answer.height, alignment.vertical);
        break;
    }
    case ElementKind::padding: {
        Insets insets = paddingInsets(std::get<PaddingModifier>(modifier));
        origin.x += insets.leading;
        origin.y += insets.top;
        break;
    }
    case ElementKind::position: {
        // The child's centre at the point, in this node's space.
        const auto& position = std::get<PositionModifier>(modifier);
        origin.x += position.x - answer.width / 2;
        origin.y += position.y - answer.height / 2;
        break;
    }
    case ElementKind::offset: {
        // Layout is unchanged; the subtree is drawn moved, and its frames say where it is drawn.
        const auto& offset = std::get<OffsetModifier>(modifier);
        out.frame.x += offset.x;
        out.frame.y += offset.y;
        origin = {out.frame.x, out.frame.y};
        break;
    }
    default: break; // fixedSize: at the top-left corner, overflow allowed
    }
    out.children.push_back(engine.place(child, origin, inner));
}

} // namespace tirelo
