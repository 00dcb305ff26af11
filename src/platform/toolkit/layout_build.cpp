// Builds the engine's element tree from a view tree: resolves the inherited text style, drops
// empty views from stacks and flattens groups (ForEach) into the stack that holds them.

#include <memory>
#include <variant>

#include "toolkit/layout_engine.h"

namespace tirelo {

Environment applied(const Environment& outer, const TextEnvironment& modifier) {
    Environment result = outer;
    if (modifier.font)
        result.font = *modifier.font;
    if (modifier.foreground)
        result.foreground = *modifier.foreground;
    if (modifier.monospacedDigit)
        result.monospacedDigit = *modifier.monospacedDigit;
    if (modifier.lineLimit)
        result.lineLimit = *modifier.lineLimit;
    if (modifier.minimumScaleFactor)
        result.minimumScaleFactor = *modifier.minimumScaleFactor;
    return result;
}

namespace {

// Text style and the host's background leave the layout alone: strip them off, carrying the
// style down. Returns the first node that takes part in layout.
const Node& skipTransparentModifiers(const Node& node, Environment& environment) {
    const Node* current = &node;
    while (const auto* modified = std::get_if<ModifiedNode>(&current->content)) {
        if (const auto* style = std::get_if<TextEnvironment>(&modified->modifier)) {
            environment = applied(environment, *style);
        } else if (!std::holds_alternative<ContainerBackgroundModifier>(modified->modifier)) {
            break;
        }
        current = &modified->child.node();
    }
    return *current;
}

Element buildFromNode(const Node& node, const Environment& environment, const std::string* id);

// Appends the children a stack (or layer set) shows: empty views take no room and a group's
// views become the stack's own children, each keeping its ForEach identity.
void appendFlattened(const View& view, const Environment& outer, const std::string* id,
                     std::vector<Element>& out, std::optional<StackAxis> axis) {
    Environment environment = outer;
    const Node& node = skipTransparentModifiers(view.node(), environment);
    if (std::holds_alternative<EmptyNode>(node.content))
        return;
    if (const auto* group = std::get_if<GroupNode>(&node.content)) {
        for (std::size_t i = 0; i < group->children.size(); ++i) {
            const std::string* childId = group->ids.empty() ? id : &group->ids[i];
            appendFlattened(group->children[i], environment, childId, out, axis);
        }
        return;
    }
    Element element = buildFromNode(node, environment, id);
    if (auto* spacer = std::get_if<SpacerElement>(&element.content))
        spacer->axis = axis;
    out.push_back(std::move(element));
}

std::vector<Element> flattened(const std::vector<View>& views, const std::vector<std::string>& ids,
                               const Environment& environment, std::optional<StackAxis> axis) {
    std::vector<Element> elements;
    elements.reserve(views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        appendFlattened(views[i], environment, ids.empty() ? nullptr : &ids[i], elements, axis);
    }
    return elements;
}

// The element of a modifier around the (already stripped) child element.
struct ModifierElement {
    std::unique_ptr<Element>& child;

    template <class Typed, class Modifier> Element make(const Modifier& modifier) const {
        return Element{Typed{modifier, std::move(child)}};
    }
    Element operator()(const FrameSize& m) const { return make<FrameElement>(m); }
    Element operator()(const FlexibleFrame& m) const { return make<FlexibleFrameElement>(m); }
    Element operator()(const PaddingModifier& m) const { return make<PaddingElement>(m); }
    Element operator()(const OffsetModifier& m) const { return make<OffsetElement>(m); }
    Element operator()(const PositionModifier& m) const { return make<PositionElement>(m); }
    Element operator()(const FixedSizeModifier& m) const { return make<FixedSizeElement>(m); }
    // Stripped before a modifier element is built: they take no part in layout.
    Element operator()(const TextEnvironment&) const { return std::move(*child); }
    Element operator()(const ContainerBackgroundModifier&) const { return std::move(*child); }
};

// The element of each kind of view node.
struct NodeElement {
    const Environment& environment;

    Element operator()(const EmptyNode&) const { return {EmptyElement{}}; }
    Element operator()(const TextNode& text) const {
        return {TextElement{&text.string, environment, {}, {}}};
    }
    Element operator()(const ShapeNode& shape) const {
        // A shape without a fill of its own takes the foreground colour.
        return {ShapeElement{{shape.kind, shape.cornerRadius, shape.cornerStyle,
                              shape.fill ? *shape.fill : ShapeStyle(environment.foreground)}}};
    }
    Element operator()(const ImageNode& image) const { return {ImageElement{&image}}; }
    Element operator()(const SpacerNode& spacer) const {
        return {SpacerElement{spacer.minLength, std::nullopt}};
    }
    Element operator()(const GeometryReaderNode& reader) const {
        return {ReaderElement{&reader, environment}};
    }
    Element operator()(const StackNode& stack) const {
        if (stack.axis == StackAxis::depth) {
            return {LayersElement{LayoutKind::zstack, stack.alignment,
                                  flattened(stack.children, {}, environment, std::nullopt)}};
        }
        return {StackElement{stack.axis, stack.alignment, stack.spacing,
                             flattened(stack.children, {}, environment, stack.axis)}};
    }
    Element operator()(const GroupNode& group) const {
        // A group outside a stack: its views as layers, centred.
        return {LayersElement{LayoutKind::group, Alignment::center,
                              flattened(group.children, group.ids, environment, std::nullopt)}};
    }
    Element operator()(const ModifiedNode& modified) const {
        Environment inner = environment;
        const Node& child = skipTransparentModifiers(modified.child.node(), inner);
        auto childElement = std::make_unique<Element>(buildFromNode(child, inner, nullptr));
        return std::visit(ModifierElement{childElement}, modified.modifier);
    }
};

Element buildFromNode(const Node& node, const Environment& environment, const std::string* id) {
    Element element = std::visit(NodeElement{environment}, node.content);
    element.id = id;
    return element;
}

} // namespace

Element buildElement(const View& view, const Environment& environment) {
    Environment inner = environment;
    const Node& node = skipTransparentModifiers(view.node(), inner);
    return buildFromNode(node, inner, nullptr);
}

} // namespace tirelo
