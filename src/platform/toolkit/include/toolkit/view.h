#pragma once

// The view tree: immutable values describing what to show. Builders read like the views'
// descriptions:
//
//   VStack(HorizontalAlignment::leading, 2, {
//       Text(title).font(Font::system(12, Font::Weight::medium)).foregroundStyle(mutedWhite()),
//       Spacer(0),
//   }).frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
//
// A View shares its node; copying a View is cheap. The layout engine (layout.h) reads the tree
// and returns a separate tree of frames; nothing here changes once built.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/font.h"
#include "toolkit/geometry.h"
#include "toolkit/picture.h"

namespace tirelo {

struct Node;

// Fixed frame: a set dimension takes that value, an unset one follows the child.
struct FrameSize {
    std::optional<double> width;
    std::optional<double> height;
    Alignment alignment = Alignment::center;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// Flexible frame: per axis, the parent's proposal clamped to [min, max] (ideal replaces an
// unspecified proposal).
struct FlexibleFrame {
    std::optional<double> minWidth;
    std::optional<double> idealWidth;
    std::optional<double> maxWidth;
    std::optional<double> minHeight;
    std::optional<double> idealHeight;
    std::optional<double> maxHeight;
    Alignment alignment = Alignment::center;
    friend bool operator==(const FlexibleFrame&, const FlexibleFrame&) = default;
};

enum class Interpolation { none, low, medium, high };
enum class ContentMode { fit, fill };
enum class RoundedCornerStyle { circular, continuous };

class View {
  public:
    View(); // the empty view: takes no room in a stack, draws nothing
    explicit View(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    // Text style, inherited by every text below; the innermost setting wins.
    View font(Font font) const;
    View foregroundStyle(Color color) const;
    View monospacedDigit() const;
    View lineLimit(int lines) const;
    View minimumScaleFactor(double factor) const;

    View fixedSize(bool horizontal, bool vertical) const;
    View fixedSize() const { return fixedSize(true, true); }
    View frame(FrameSize frame) const;
    View frame(FlexibleFrame frame) const;
    View padding(Edges edges, double length) const;
    View padding(double length) const { return padding(Edges::all, length); }
    View offset(double x, double y) const;
    View position(double x, double y) const;

    // Shapes only: the fill of the shape (a shape without one is filled with the foreground
    // colour, black by default).
    View fill(ShapeStyle style) const;

    // Pictures only.
    View resizable() const;
    View interpolation(Interpolation quality) const;
    View aspectRatio(ContentMode mode) const;

    // The host draws `background` behind the whole widget, filling it; elsewhere it is ignored.
    View containerBackground(View background, Alignment alignment = Alignment::center) const;

    const Node& node() const { return *node_; }
    bool isEmpty() const;

  private:
    std::shared_ptr<const Node> node_;
};

// --- Leaf nodes -------------------------------------------------------------------------------

View EmptyView();
View Text(std::string string);
View Spacer(double minLength = 0);
View Rectangle();
View RoundedRectangle(double cornerRadius,
                      RoundedCornerStyle style = RoundedCornerStyle::continuous);
View Capsule(RoundedCornerStyle style = RoundedCornerStyle::continuous);
View Circle();
View Image(SharedPicture picture);
// A gradient used as a view fills the space it is offered.
View GradientView(LinearGradient gradient);
View GradientView(RadialGradient gradient);

// --- Containers -------------------------------------------------------------------------------

View VStack(HorizontalAlignment alignment, double spacing, std::vector<View> children);
View HStack(VerticalAlignment alignment, double spacing, std::vector<View> children);
View ZStack(Alignment alignment, std::vector<View> children);

// Children placed at (0, 0) of the reader, which takes all it is offered; `content` is called
// with that size during layout.
View GeometryReader(std::function<View(Size)> content);

// One group of views per element, in order, identified by `id`; a stack lays the group's views
// out as its own children.
View Group(std::vector<View> children);
View IdentifiedGroup(std::vector<View> children, std::vector<std::string> ids);
template <class Collection, class IdOf, class Content>
View ForEach(const Collection& elements, IdOf idOf, Content content) {
    std::vector<View> groups;
    std::vector<std::string> ids;
    for (const auto& element : elements) {
        ids.emplace_back(idOf(element));
        groups.push_back(content(element));
    }
    return IdentifiedGroup(std::move(groups), std::move(ids));
}

// The chosen branch only: `condition ? then : EmptyView()`.
inline View If(bool condition, View then) {
    return condition ? std::move(then) : EmptyView();
}

// --- The node kinds ---------------------------------------------------------------------------

enum class ShapeKind { rectangle, roundedRectangle, capsule, circle };
enum class StackAxis { vertical, horizontal, depth };

struct TextNode {
    std::string string;
};
struct ShapeNode {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;
    RoundedCornerStyle cornerStyle = RoundedCornerStyle::continuous;
    std::optional<ShapeStyle> fill;
};
struct ImageNode {
    SharedPicture picture;
    bool resizable = false;
    Interpolation interpolation = Interpolation::medium;
    std::optional<ContentMode> contentMode;
};
struct SpacerNode {
    double minLength = 0;
};
struct StackNode {
    StackAxis axis = StackAxis::vertical;
    Alignment alignment; // a VStack uses the horizontal part, an HStack the vertical part
    double spacing = 0;
    std::vector<View> children;
};
struct GeometryReaderNode {
    std::function<View(Size)> content;
};
struct GroupNode {
    std::vector<View> children;
    std::vector<std::string> ids; // empty, or one per child
};
struct EmptyNode {};

// Modifiers, each wrapping one child.
struct TextEnvironment {
    std::optional<Font> font;
    std::optional<Color> foreground;
    std::optional<bool> monospacedDigit;
    std::optional<int> lineLimit;
    std::optional<double> minimumScaleFactor;
};
struct PaddingModifier {
    Edges edges = Edges::all;
    double length = 0;
};
struct OffsetModifier {
    double x = 0;
    double y = 0;
};
struct PositionModifier {
    double x = 0;
    double y = 0;
};
struct FixedSizeModifier {
    bool horizontal = true;
    bool vertical = true;
};
struct ContainerBackgroundModifier {
    View background;
    Alignment alignment = Alignment::center;
};
using Modifier =
    std::variant<TextEnvironment, FrameSize, FlexibleFrame, PaddingModifier, OffsetModifier,
                 PositionModifier, FixedSizeModifier, ContainerBackgroundModifier>;
struct ModifiedNode {
    View child;
    Modifier modifier;
};

struct Node {
    std::variant<EmptyNode, TextNode, ShapeNode, ImageNode, SpacerNode, StackNode,
                 GeometryReaderNode, GroupNode, ModifiedNode>
        content;
};

} // namespace tirelo
