/*
 * Builds trees of immutable nodes that describe what is shown; nothing here measures or draws. The
 * free functions make leaves and containers, while the modifiers leave the view they are called on
 * unchanged and return a new one. Layout modifiers wrap the view in a further node, text settings
 * gather in an environment node around it, and shape and image settings rebuild the node itself
 * from a copy. Since these last look only at the outermost node, they must be called before any
 * modifier that wraps.
 */
#include "toolkit/view.h"

#include <stdexcept>
#include <utility>

namespace tirelo {

namespace {

// The node is const from the start, so several views can share it; changing one means building
// another from a copy of its content.
View makeView(decltype(Node::content) content) {
    return View(std::make_shared<const Node>(Node{std::move(content)}));
}

View wrap(const View& child, Modifier modifier) {
    return makeView(ModifiedNode{child, std::move(modifier)});
}

// Applies one text-style setting. When this view is already a text environment, the setting
// joins it, unless the environment already sets that field: the inner setting is the one that
// applies to the texts below, so an outer one adds nothing for that field.
template <class Set> View withTextEnvironment(const View& view, Set set) {
    // Only the outermost node is looked at, so settings join when called in a row:
    // Text("a").font(f).lineLimit(2) holds one environment, but with a padding between the two
    // calls it holds two.
    if (const auto* modified = std::get_if<ModifiedNode>(&view.node().content)) {
        if (const auto* environment = std::get_if<TextEnvironment>(&modified->modifier)) {
            TextEnvironment merged = *environment;
            set(merged);
            // Wrapping the old environment's child, not the view itself, makes the merged
            // environment replace the old one instead of nesting around it.
            return wrap(modified->child, merged);
        }
    }
    TextEnvironment fresh;
    set(fresh);
    return wrap(view, fresh);
}

// Rectangle().padding(edges, 4).fill(style) throws, because the outermost node is then a modifier;
// fill followed by padding works. `change` runs once, after the check, so a caller may move
// captured values into the shape.
template <class Change> View changeShape(const View& view, const char* what, Change change) {
    const auto* shape = std::get_if<ShapeNode>(&view.node().content);
    if (shape == nullptr) {
        throw std::invalid_argument(std::string(what) + " applies to shapes only");
    }
    ShapeNode changed = *shape;
    change(changed);
    return makeView(std::move(changed));
}

// The result is again a bare image node, so resizable, interpolation and aspectRatio chain in any
// order, as long as they come before a wrapping modifier.
template <class Change> View changeImage(const View& view, const char* what, Change change) {
    const auto* image = std::get_if<ImageNode>(&view.node().content);
    if (image == nullptr) {
        throw std::invalid_argument(std::string(what) + " applies to images only");
    }
    ImageNode changed = *image;
    change(changed);
    return makeView(std::move(changed));
}

// Default-constructed views share this one node, created at first use.
const std::shared_ptr<const Node>& emptyNode() {
    static const std::shared_ptr<const Node> node = std::make_shared<const Node>(Node{EmptyNode{}});
    return node;
}

} // namespace

View::View() : node_(emptyNode()) {}

// Looks at the node's own content only: a group without children, or an empty view with padding,
// does not count as empty.
bool View::isEmpty() const {
    return std::holds_alternative<EmptyNode>(node_->content);
}

View View::font(Font value) const {
    return withTextEnvironment(*this, [&](TextEnvironment& e) {
        if (!e.font)
            e.font = value;
    });
}

View View::foregroundStyle(Color color) const {
    return withTextEnvironment(*this, [&](TextEnvironment& e) {
        if (!e.foreground)
            e.foreground = color;
    });
}

View View::monospacedDigit() const {
    return withTextEnvironment(*this, [](TextEnvironment& e) {
        if (!e.monospacedDigit)
            e.monospacedDigit = true;
    });
}

View View::lineLimit(int lines) const {
    return withTextEnvironment(*this, [&](TextEnvironment& e) {
        if (!e.lineLimit)
            e.lineLimit = lines;
    });
}

View View::minimumScaleFactor(double factor) const {
    return withTextEnvironment(*this, [&](TextEnvironment& e) {
        if (!e.minimumScaleFactor)
            e.minimumScaleFactor = factor;
    });
}

View View::fixedSize(bool horizontal, bool vertical) const {
    return wrap(*this, FixedSizeModifier{horizontal, vertical});
}

View View::frame(FrameSize value) const {
    return wrap(*this, value);
}

View View::frame(FlexibleFrame value) const {
    return wrap(*this, value);
}

// Layout modifiers don't merge: two paddings in a row give two nested nodes, the later call
// outermost, so the order of calls is kept in the tree.
View View::padding(Edges edges, double length) const {
    return wrap(*this, PaddingModifier{edges, length});
}

View View::offset(double x, double y) const {
    return wrap(*this, OffsetModifier{x, y});
}

View View::position(double x, double y) const {
    return wrap(*this, PositionModifier{x, y});
}

// A later fill replaces an earlier one, the reverse of the text settings, where the first call
// stays.
View View::fill(ShapeStyle style) const {
    return changeShape(*this, "fill", [&](ShapeNode& shape) { shape.fill = std::move(style); });
}

View View::resizable() const {
    return changeImage(*this, "resizable", [](ImageNode& image) { image.resizable = true; });
}

View View::interpolation(Interpolation quality) const {
    return changeImage(*this, "interpolation",
                       [&](ImageNode& image) { image.interpolation = quality; });
}

View View::aspectRatio(ContentMode mode) const {
    return changeImage(*this, "aspectRatio", [&](ImageNode& image) { image.contentMode = mode; });
}

View View::containerBackground(View background, Alignment alignment) const {
    return wrap(*this, ContainerBackgroundModifier{std::move(background), alignment});
}

View EmptyView() {
    return View();
}

View Text(std::string string) {
    return makeView(TextNode{std::move(string)});
}

View Spacer(double minLength) {
    return makeView(SpacerNode{minLength});
}

View Rectangle() {
    return makeView(ShapeNode{ShapeKind::rectangle, 0, RoundedCornerStyle::continuous, {}});
}

View RoundedRectangle(double cornerRadius, RoundedCornerStyle style) {
    return makeView(ShapeNode{ShapeKind::roundedRectangle, cornerRadius, style, {}});
}

View Capsule(RoundedCornerStyle style) {
    return makeView(ShapeNode{ShapeKind::capsule, 0, style, {}});
}

View Circle() {
    return makeView(ShapeNode{ShapeKind::circle, 0, RoundedCornerStyle::continuous, {}});
}

View Image(SharedPicture picture) {
    ImageNode image;
    image.picture = std::move(picture);
    return makeView(std::move(image));
}

// A gradient view is a rectangle filled with the gradient: it takes what it is offered.
View GradientView(LinearGradient gradient) {
    return Rectangle().fill(std::move(gradient));
}

View GradientView(RadialGradient gradient) {
    return Rectangle().fill(std::move(gradient));
}

// Only the horizontal half of the alignment is set; the other half keeps the node's default.
View VStack(HorizontalAlignment alignment, double spacing, std::vector<View> children) {
    StackNode stack;
    stack.axis = StackAxis::vertical;
    stack.alignment.horizontal = alignment;
    stack.spacing = spacing;
    stack.children = std::move(children);
    return makeView(std::move(stack));
}

View HStack(VerticalAlignment alignment, double spacing, std::vector<View> children) {
    StackNode stack;
    stack.axis = StackAxis::horizontal;
    stack.alignment.vertical = alignment;
    stack.spacing = spacing;
    stack.children = std::move(children);
    return makeView(std::move(stack));
}

View ZStack(Alignment alignment, std::vector<View> children) {
    StackNode stack;
    stack.axis = StackAxis::depth;
    stack.alignment = alignment;
    stack.children = std::move(children);
    return makeView(std::move(stack));
}

// The function is stored here, not called, so whatever it captures by reference must outlive the
// node. An empty one is refused now, as calling it later would throw far from the mistake.
View GeometryReader(std::function<View(Size)> content) {
    if (!content)
        throw std::invalid_argument("GeometryReader needs a content function");
    return makeView(GeometryReaderNode{std::move(content)});
}

View Group(std::vector<View> children) {
    return makeView(GroupNode{std::move(children), {}});
}

// ids[i] belongs to children[i], hence the equal counts: three children with two ids throw.
View IdentifiedGroup(std::vector<View> children, std::vector<std::string> ids) {
    if (ids.size() != children.size()) {
        throw std::invalid_argument("IdentifiedGroup needs one id per child");
    }
    return makeView(GroupNode{std::move(children), std::move(ids)});
}

} // namespace tirelo
