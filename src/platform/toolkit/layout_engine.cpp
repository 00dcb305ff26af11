// The layout protocol: the parent proposes, the child chooses its size, the parent places it.
// Every answer is cached per proposal for the duration of one layout call.

#include <cmath>

#include "platform/toolkit/layout_engine.h"

namespace tirelo {

namespace {

const char* kindName(const Element& element) {
    switch (element.kind) {
    case ElementKind::empty: return "EmptyView";
    case ElementKind::text: return "Text";
    case ElementKind::shape:
        switch (std::get<ShapeNode>(element.node->content).kind) {
        case ShapeKind::rectangle: return "Rectangle";
        case ShapeKind::roundedRectangle: return "RoundedRectangle";
        case ShapeKind::capsule: return "Capsule";
        case ShapeKind::circle: return "Circle";
        }
        return "Shape";
    case ElementKind::image: return "Image";
    case ElementKind::spacer: return "Spacer";
    case ElementKind::stack:
        return std::get<StackNode>(element.node->content).axis == StackAxis::vertical ? "VStack"
                                                                                      : "HStack";
    case ElementKind::zstack: return "ZStack";
    case ElementKind::group: return "Group";
    case ElementKind::geometryReader: return "GeometryReader";
    case ElementKind::frame:
    case ElementKind::flexibleFrame: return "frame";
    case ElementKind::padding: return "padding";
    case ElementKind::offset: return "offset";
    case ElementKind::position: return "position";
    case ElementKind::fixedSize: return "fixedSize";
    }
    return "View";
}

ShapeDrawing shapeDrawing(const Element& element) {
    const auto& shape = std::get<ShapeNode>(element.node->content);
    ShapeDrawing drawing;
    drawing.kind = shape.kind;
    drawing.cornerRadius = shape.cornerRadius;
    drawing.cornerStyle = shape.cornerStyle;
    // A shape without a fill of its own takes the foreground colour.
    drawing.fill = shape.fill ? *shape.fill : ShapeStyle(element.environment.foreground);
    return drawing;
}

// A geometry reader takes what it is offered; it has no size of its own to fall back on.
Size readerSize(Proposal proposal) { return shapeSize(proposal); }

} // namespace

double alignedOffset(double container, double child, HorizontalAlignment alignment) {
    if (alignment == HorizontalAlignment::leading) return 0;
    double free = container - child;
    if (!std::isfinite(free)) return 0;
    return alignment == HorizontalAlignment::center ? free / 2 : free;
}

double alignedOffset(double container, double child, VerticalAlignment alignment) {
    if (alignment == VerticalAlignment::top) return 0;
    double free = container - child;
    if (!std::isfinite(free)) return 0;
    return alignment == VerticalAlignment::center ? free / 2 : free;
}

double LayoutEngine::lineHeight(const TextSpec& textSpec) {
    for (const LineHeight& seen : lineHeights_) {
        if (seen.fontSize == textSpec.fontSize && seen.weight == textSpec.weight) return seen.height;
    }
    double height = measurer_.lineHeight(textSpec);
    lineHeights_.push_back({textSpec.fontSize, textSpec.weight, height});
    return height;
}

Size LayoutEngine::sizeThatFits(Element& element, Proposal proposal) {
    for (const auto& [seen, size] : element.sizes) {
        if (seen == proposal) return size;
    }
    Size size = computeSize(element, proposal);
    // A stack asks most children three or four questions.
    if (element.sizes.empty()) element.sizes.reserve(4);
    element.sizes.emplace_back(proposal, size);
    return size;
}

Size LayoutEngine::computeSize(Element& element, Proposal proposal) {
    switch (element.kind) {
    case ElementKind::empty: return {};
    case ElementKind::text: return textLayout(*this, element, proposal).box.size;
    case ElementKind::shape: return shapeSize(proposal);
    case ElementKind::image: return imageSize(std::get<ImageNode>(element.node->content), proposal);
    case ElementKind::spacer: return spacerSize(element, proposal);
    case ElementKind::stack: return stackSize(*this, element, proposal);
    case ElementKind::zstack:
    case ElementKind::group: return layersSize(*this, element, proposal);
    case ElementKind::geometryReader: return readerSize(proposal);
    case ElementKind::frame:
    case ElementKind::flexibleFrame:
    case ElementKind::padding:
    case ElementKind::offset:
    case ElementKind::position:
    case ElementKind::fixedSize: return modifierSize(*this, element, proposal);
    }
    return {};
}

LayoutNode LayoutEngine::place(Element& element, Point origin, Proposal proposal) {
    Size size = sizeThatFits(element, proposal);
    LayoutNode out;
    out.kind = kindName(element);
    out.frame = {origin.x, origin.y, size.width, size.height};
    if (element.id != nullptr) out.id = *element.id;
    placeChildren(element, out.frame, proposal, out);
    return out;
}

void LayoutEngine::placeChildren(Element& element, const Rect& frame, Proposal proposal,
                                 LayoutNode& out) {
    switch (element.kind) {
    case ElementKind::empty:
    case ElementKind::spacer: return;
    case ElementKind::text:
        out.text = textDrawing(element, textLayout(*this, element, proposal));
        return;
    case ElementKind::shape: out.shape = shapeDrawing(element); return;
    case ElementKind::image: {
        const auto& image = std::get<ImageNode>(element.node->content);
        out.image = ImageDrawing{image.picture, image.interpolation};
        return;
    }
    case ElementKind::stack: placeStack(*this, element, frame, proposal, out); return;
    case ElementKind::zstack:
        placeLayers(*this, element, std::get<StackNode>(element.node->content).alignment, frame,
                    proposal, out);
        return;
    case ElementKind::group: placeLayers(*this, element, Alignment::center, frame, proposal, out); return;
    case ElementKind::geometryReader: {
        // The content sees the reader's full size and starts at its top-left corner.
        Size size{frame.width, frame.height};
        const auto& reader = std::get<GeometryReaderNode>(element.node->content);
        View content = reader.content(size);
        Element child = buildElement(content, element.environment);
        out.children.push_back(place(child, {frame.x, frame.y}, {size.width, size.height}));
        return;
    }
    case ElementKind::frame:
    case ElementKind::flexibleFrame:
    case ElementKind::padding:
    case ElementKind::offset:
    case ElementKind::position:
    case ElementKind::fixedSize: placeModifier(*this, element, frame, proposal, out); return;
    }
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

void translate(LayoutNode& node, double dx, double dy) {
    node.frame.x += dx;
    node.frame.y += dy;
    for (LayoutNode& child : node.children) translate(child, dx, dy);
}

} // namespace tirelo
