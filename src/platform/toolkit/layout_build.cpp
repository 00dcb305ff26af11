// Builds the engine's element tree from a view tree: resolves the inherited text style, drops
// empty views from stacks and flattens groups (ForEach) into the stack that holds them.

#include <variant>

#include "platform/toolkit/layout_engine.h"

namespace tirelo {

Environment applied(const Environment& outer, const TextEnvironment& modifier) {
    Environment result = outer;
    if (modifier.font) result.font = *modifier.font;
    if (modifier.foreground) result.foreground = *modifier.foreground;
    if (modifier.monospacedDigit) result.monospacedDigit = *modifier.monospacedDigit;
    if (modifier.lineLimit) result.lineLimit = *modifier.lineLimit;
    if (modifier.minimumScaleFactor) result.minimumScaleFactor = *modifier.minimumScaleFactor;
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
    if (std::holds_alternative<EmptyNode>(node.content)) return;
    if (const auto* group = std::get_if<GroupNode>(&node.content)) {
        for (std::size_t i = 0; i < group->children.size(); ++i) {
            const std::string* childId = group->ids.empty() ? id : &group->ids[i];
            appendFlattened(group->children[i], environment, childId, out, axis);
        }
        return;
    }
    Element element = buildFromNode(node, environment, id);
    if (element.kind == ElementKind::spacer) element.spacerAxis = axis;
    out.push_back(std::move(element));
}

ElementKind modifierKind(const Modifier& modifier) {
    struct Visitor {
        ElementKind operator()(const FrameSize&) const { return ElementKind::frame; }
        ElementKind operator()(const FlexibleFrame&) const { return ElementKind::flexibleFrame; }
        ElementKind operator()(const PaddingModifier&) const { return ElementKind::padding; }
        ElementKind operator()(const OffsetModifier&) const { return ElementKind::offset; }
        ElementKind operator()(const PositionModifier&) const { return ElementKind::position; }
        ElementKind operator()(const FixedSizeModifier&) const { return ElementKind::fixedSize; }
        // Stripped before we get here.
        ElementKind operator()(const TextEnvironment&) const { return ElementKind::empty; }
        ElementKind operator()(const ContainerBackgroundModifier&) const { return ElementKind::empty; }
    };
    return std::visit(Visitor{}, modifier);
}

Element buildFromNode(const Node& node, const Environment& environment, const std::string* id) {
    Element element;
    element.node = &node;
    element.id = id;
    element.environment = environment;
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, EmptyNode>) {
                element.kind = ElementKind::empty;
            } else if constexpr (std::is_same_v<T, TextNode>) {
                element.kind = ElementKind::text;
            } else if constexpr (std::is_same_v<T, ShapeNode>) {
                element.kind = ElementKind::shape;
            } else if constexpr (std::is_same_v<T, ImageNode>) {
                element.kind = ElementKind::image;
            } else if constexpr (std::is_same_v<T, SpacerNode>) {
                element.kind = ElementKind::spacer;
            } else if constexpr (std::is_same_v<T, StackNode>) {
                element.kind = content.axis == StackAxis::depth ? ElementKind::zstack
                                                                : ElementKind::stack;
                std::optional<StackAxis> axis;
                if (content.axis != StackAxis::depth) axis = content.axis;
                element.children.reserve(content.children.size());
                for (const View& child : content.children) {
                    appendFlattened(child, environment, nullptr, element.children, axis);
                }
            } else if constexpr (std::is_same_v<T, GroupNode>) {
                element.kind = ElementKind::group;
                for (std::size_t i = 0; i < content.children.size(); ++i) {
                    const std::string* childId = content.ids.empty() ? nullptr : &content.ids[i];
                    appendFlattened(content.children[i], environment, childId, element.children,
                                    std::nullopt);
                }
            } else if constexpr (std::is_same_v<T, GeometryReaderNode>) {
                // Its content depends on its size: built when it is placed.
                element.kind = ElementKind::geometryReader;
            } else if constexpr (std::is_same_v<T, ModifiedNode>) {
                element.kind = modifierKind(content.modifier);
                Environment inner = environment;
                const Node& child = skipTransparentModifiers(content.child.node(), inner);
                element.children.push_back(buildFromNode(child, inner, nullptr));
            }
        },
        node.content);
    return element;
}

} // namespace

Element buildElement(const View& view, const Environment& environment) {
    Environment inner = environment;
    const Node& node = skipTransparentModifiers(view.node(), inner);
    return buildFromNode(node, inner, nullptr);
}

} // namespace tirelo
