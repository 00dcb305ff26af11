#pragma once

// Internal to the layout engine: the element tree it builds from a view tree for one layout call.
//
// The view tree is what the views say; an Element is one node as the engine lays it out: one
// type per kind of node, each holding what it needs (its inherited text style resolved, empty
// views dropped and groups flattened into their stack) with its sizing and placing side by side,
// and a cache of the sizes the element chose for the proposals it has seen. A stack asks each
// child several times (at 0, at infinity, then for real), so without the cache the cost would
// grow with the depth of the tree.
//
// Every element type has the same three members, which the engine calls through one visit:
//   LayoutKind kind() const;
//   Size size(LayoutEngine&, Proposal);          // called through the engine's cache only
//   void place(LayoutEngine&, const Rect& frame, Proposal, LayoutNode& out);
// `place` fills in what `out` draws and places the children; `frame` is `out.frame`, the size
// chosen for the proposal at the origin the parent gave.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "toolkit/layout.h"

namespace tirelo {

class LayoutEngine;
struct Element;

// The text style inherited down the tree.
struct Environment {
    Font font = Font::system(17);
    Color foreground = Color::black();
    bool monospacedDigit = false;
    std::optional<int> lineLimit;
    double minimumScaleFactor = 1;
};

// Returns `outer` with the settings of `modifier` applied (the modifier is nearer the texts).
Environment applied(const Environment& outer, const TextEnvironment& modifier);

// --- Leaves (layout_leaves.cpp, layout_text.cpp) -------------------------------------------

struct EmptyElement {
    LayoutKind kind() const { return LayoutKind::emptyView; }
    Size size(LayoutEngine&, Proposal) { return {}; }
    void place(LayoutEngine&, const Rect&, Proposal, LayoutNode&) {}
};

// A text's layout for one proposal: the box the measurer gave at the chosen scale.
struct TextLayout {
    Proposal proposal;
    double scale = 1;
    TextBox box;
};

// One call to the measurer. Different proposals often end in the same call (a stack's 0 and its
// real height both showing one line), and shaping is the costly part of text layout.
struct MeasuredText {
    double fontSize = 0;
    std::optional<double> width;
    std::optional<int> maxLines;
    TextBox box;
};

struct TextElement {
    const std::string* string = nullptr;
    Environment environment;
    std::vector<TextLayout> layouts;    // per proposal, this layout call only
    std::vector<MeasuredText> measured; // every box measured

    LayoutKind kind() const { return LayoutKind::text; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
    const TextLayout& layoutFor(LayoutEngine& engine, Proposal proposal);
};

// Shapes, and gradients used as views: they take what they are offered.
struct ShapeElement {
    ShapeDrawing drawing;

    LayoutKind kind() const;
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

struct ImageElement {
    const ImageNode* image = nullptr;

    LayoutKind kind() const { return LayoutKind::image; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

// Directly in a stack a spacer grows along the stack's axis only; elsewhere both ways. A stack
// gives it its length itself (spacers yield to the other children).
struct SpacerElement {
    double minLength = 0;
    std::optional<StackAxis> axis;

    LayoutKind kind() const { return LayoutKind::spacer; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine&, const Rect&, Proposal, LayoutNode&) {}
};

// Its content depends on its size: built when the reader is placed.
struct ReaderElement {
    const GeometryReaderNode* reader = nullptr;
    Environment environment;

    LayoutKind kind() const { return LayoutKind::geometryReader; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

// --- Containers (layout_stack.cpp) ----------------------------------------------------------

// VStack and HStack.
struct StackElement {
    StackAxis axis = StackAxis::vertical;
    Alignment alignment; // a VStack uses the horizontal part, an HStack the vertical part
    double spacing = 0;
    std::vector<Element> children;

    LayoutKind kind() const;
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

// ZStacks, and groups outside stacks: every layer gets the proposal; layers aligned.
struct LayersElement {
    LayoutKind layersKind = LayoutKind::zstack;
    Alignment alignment;
    std::vector<Element> layers;

    LayoutKind kind() const { return layersKind; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

// --- Modifiers, each around one child (layout_modifiers.cpp) --------------------------------

struct FrameElement {
    FrameSize frame;
    std::unique_ptr<Element> child;

    LayoutKind kind() const { return LayoutKind::frame; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

struct FlexibleFrameElement {
    FlexibleFrame frame;
    std::unique_ptr<Element> child;

    LayoutKind kind() const { return LayoutKind::frame; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

struct PaddingElement {
    PaddingModifier padding;
    std::unique_ptr<Element> child;

    LayoutKind kind() const { return LayoutKind::padding; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

struct OffsetElement {
    OffsetModifier offset;
    std::unique_ptr<Element> child;

    LayoutKind kind() const { return LayoutKind::offset; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

struct PositionElement {
    PositionModifier position;
    std::unique_ptr<Element> child;

    LayoutKind kind() const { return LayoutKind::position; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

struct FixedSizeElement {
    FixedSizeModifier fixed;
    std::unique_ptr<Element> child;

    LayoutKind kind() const { return LayoutKind::fixedSize; }
    Size size(LayoutEngine& engine, Proposal proposal);
    void place(LayoutEngine& engine, const Rect& frame, Proposal proposal, LayoutNode& out);
};

// --- The element ----------------------------------------------------------------------------

struct Element {
    std::variant<EmptyElement, TextElement, ShapeElement, ImageElement, SpacerElement,
                 ReaderElement, StackElement, LayersElement, FrameElement, FlexibleFrameElement,
                 PaddingElement, OffsetElement, PositionElement, FixedSizeElement>
        content;
    const std::string* id = nullptr; // identity of the enclosing ForEach element, if any
    std::vector<std::pair<Proposal, Size>> sizes; // answers per proposal, this layout call only
};

// Builds the element for `view` under `environment` (layout_build.cpp).
Element buildElement(const View& view, const Environment& environment);

class LayoutEngine {
  public:
    explicit LayoutEngine(const TextMeasurer& measurer) : measurer_(measurer) {}

    Size sizeThatFits(Element& element, Proposal proposal);
    LayoutNode place(Element& element, Point origin, Proposal proposal);

    const TextMeasurer& measurer() const { return measurer_; }

    // The measurer's line height, asked once per size and weight in a layout call.
    double lineHeight(const StyledText& styledText);

  private:
    struct LineHeight {
        double fontSize;
        Font::Weight weight;
        double height;
    };

    const TextMeasurer& measurer_;
    std::vector<LineHeight> lineHeights_;
};

// --- Geometry helpers -----------------------------------------------------------------------

// Where a child of `child` size sits inside `container` size for an alignment: 0, half or all
// of the free length. Overflowing children are aligned the same way (negative offsets).
double alignedOffset(double container, double child, HorizontalAlignment alignment);
double alignedOffset(double container, double child, VerticalAlignment alignment);

// What a view that takes the proposal answers: the proposal, 10 for a part it leaves open.
Size proposalOrDefault(Proposal proposal);

} // namespace tirelo
