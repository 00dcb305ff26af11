// The layout protocol: the parent proposes, the child chooses its size, the parent places it.
// Every answer is cached per proposal for the duration of one layout call.

#include <cmath>

#include "toolkit/layout_engine.h"

namespace tirelo {

// The offset is the free length times 0, a half or 1. A child of 40 in a container of 100 lands at
// 30 centred and at 60 trailing.
double alignedOffset(double container, double child, HorizontalAlignment alignment) {
    if (alignment == HorizontalAlignment::leading)
        return 0;
    double free = container - child;
    // An infinite length on either side would give an infinite offset, or NaN for infinity minus
    // infinity, and that would spread into the frames below.
    if (!std::isfinite(free))
        return 0;
    return alignment == HorizontalAlignment::center ? free / 2 : free;
}

double alignedOffset(double container, double child, VerticalAlignment alignment) {
    if (alignment == VerticalAlignment::top)
        return 0;
    double free = container - child;
    if (!std::isfinite(free))
        return 0;
    return alignment == VerticalAlignment::center ? free / 2 : free;
}

double LayoutEngine::lineHeight(const StyledText& styledText) {
    // Only size and weight are compared, so the first text measured with a given pair sets the
    // height for later ones.
    for (const LineHeight& seen : lineHeights_) {
        if (seen.fontSize == styledText.fontSize && seen.weight == styledText.weight)
            return seen.height;
    }
    double height = measurer_.lineHeight(styledText);
    lineHeights_.push_back({styledText.fontSize, styledText.weight, height});
    return height;
}

Size LayoutEngine::sizeThatFits(Element& element, Proposal proposal) {
    for (const auto& [seen, size] : element.sizes) {
        if (seen == proposal)
            return size;
    }
    Size size =
        std::visit([&](auto& typed) { return typed.size(*this, proposal); }, element.content);
    // A stack asks most children three or four questions.
    if (element.sizes.empty())
        element.sizes.reserve(4);
    element.sizes.emplace_back(proposal, size);
    return size;
}

LayoutNode LayoutEngine::place(Element& element, Point origin, Proposal proposal) {
    // Normally a cache hit, as parents place a child with the proposal they sized it for; another
    // proposal could give a frame that doesn't match the parent's arithmetic.
    Size size = sizeThatFits(element, proposal);
    LayoutNode out;
    out.frame = {origin.x, origin.y, size.width, size.height};
    if (element.id != nullptr)
        out.id = *element.id;
    // The frame passed down is `out.frame` itself, by reference, so it must be set first, and an
    // element that moves `out.frame` also changes its `frame` argument.
    std::visit(
        [&](auto& typed) {
            out.kind = typed.kind();
            typed.place(*this, out.frame, proposal, out);
        },
        element.content);
    return out;
}

// --- Public entry points ------------------------------------------------------------------

LayoutNode layout(const View& view, Proposal proposal, Point origin, const TextMeasurer& measurer) {
    LayoutEngine engine(measurer);
    Element root = buildElement(view, Environment{});
    return engine.place(root, origin, proposal);
}

Size sizeThatFits(const View& view, Proposal proposal, const TextMeasurer& measurer) {
    LayoutEngine engine(measurer);
    Element root = buildElement(view, Environment{});
    return engine.sizeThatFits(root, proposal);
}

// Child frames share the root's coordinate space instead of being relative to their parent, so the
// whole subtree has to move by the same amount.
void translate(LayoutNode& node, double dx, double dy) {
    node.frame.x += dx;
    node.frame.y += dy;
    for (LayoutNode& child : node.children)
        translate(child, dx, dy);
}

} // namespace tirelo
