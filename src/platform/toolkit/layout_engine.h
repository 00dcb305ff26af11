#pragma once

// Internal to the layout engine: the element tree it builds from a view tree for one layout call,
// and the sizing and placing functions of each node kind.
//
// The view tree is what the views say; an Element is one node as the engine lays it out: its
// inherited text style resolved, empty views dropped and groups flattened into their stack, and
// a cache of the sizes it chose for the proposals it has seen. A stack asks each child several
// times (at 0, at infinity, then for real), so without the cache the cost would grow with the
// depth of the tree.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/layout.h"

namespace tirelo {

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

enum class ElementKind {
    empty,
    text,
    shape,
    image,
    spacer,
    stack,          // VStack and HStack
    zstack,
    group,          // a group outside a stack: its views as layers, centred
    geometryReader,
    frame,
    flexibleFrame,
    padding,
    offset,
    position,
    fixedSize,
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

struct Element {
    ElementKind kind = ElementKind::empty;
    const Node* node = nullptr;        // for modifiers, the ModifiedNode
    const std::string* id = nullptr;   // identity of the enclosing ForEach element, if any
    Environment environment;
    // A spacer directly in a stack grows along the stack's axis only.
    std::optional<StackAxis> spacerAxis;
    std::vector<Element> children;

    std::vector<std::pair<Proposal, Size>> sizes; // answers per proposal, this layout call only
    std::vector<TextLayout> texts;                // text elements: the layout per proposal
    std::vector<MeasuredText> measured;           // text elements: every box measured
};

// Builds the element for `view` under `environment`.
Element buildElement(const View& view, const Environment& environment);

class LayoutEngine {
public:
    explicit LayoutEngine(const TextMeasurer& measurer) : measurer_(measurer) {}

    Size sizeThatFits(Element& element, Proposal proposal);
    LayoutNode place(Element& element, Point origin, Proposal proposal);

    const TextMeasurer& measurer() const { return measurer_; }

    // The measurer's line height, asked once per size and weight in a layout call.
    double lineHeight(const TextSpec& textSpec);

private:
    Size computeSize(Element& element, Proposal proposal);
    void placeChildren(Element& element, const Rect& frame, Proposal proposal, LayoutNode& out);

    struct LineHeight {
        double fontSize;
        Font::Weight weight;
        double height;
    };

    const TextMeasurer& measurer_;
    std::vector<LineHeight> lineHeights_;
};

// --- Per-kind sizing and placing (layout_*.cpp) -------------------------------------------

Size stackSize(LayoutEngine& engine, Element& stack, Proposal proposal);
void placeStack(LayoutEngine& engine, Element& stack, const Rect& frame, Proposal proposal,
                LayoutNode& out);

// ZStacks and groups outside stacks: every layer gets the proposal; layers aligned.
Size layersSize(LayoutEngine& engine, Element& layers, Proposal proposal);
void placeLayers(LayoutEngine& engine, Element& layers, Alignment alignment, const Rect& frame,
                 Proposal proposal, LayoutNode& out);

const TextLayout& textLayout(LayoutEngine& engine, Element& text, Proposal proposal);
TextDrawing textDrawing(const Element& text, const TextLayout& layout);

Size spacerSize(const Element& spacer, Proposal proposal);
Size shapeSize(Proposal proposal);
Size imageSize(const ImageNode& image, Proposal proposal);

Size modifierSize(LayoutEngine& engine, Element& modifier, Proposal proposal);
void placeModifier(LayoutEngine& engine, Element& modifier, const Rect& frame, Proposal proposal,
                   LayoutNode& out);

// --- Geometry helpers -----------------------------------------------------------------------

// Where a child of `child` size sits inside `container` size for an alignment: 0, half or all
// of the free length. Overflowing children are aligned the same way (negative offsets).
double alignedOffset(double container, double child, HorizontalAlignment alignment);
double alignedOffset(double container, double child, VerticalAlignment alignment);

} // namespace tirelo
