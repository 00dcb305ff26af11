#pragma once

// The layout engine: turns a view tree and the room it is offered into a separate tree of
// frames in points. It never draws; the renderer (render.h) draws the result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/text_measurer.h"
#include "toolkit/view.h"

namespace tirelo {

// What a laid-out text draws.
struct TextDrawing {
    std::string string;  // the full text
    std::string shown;   // what is drawn, with its ellipsis if cut
    double fontSize = 0; // after any shrinking
    Font::Weight weight = Font::Weight::regular;
    bool monospacedDigit = false;
    Color color = Color::black();
    double baseline = 0; // first baseline from the top of the frame
    std::shared_ptr<const ShapedText> shaped;
    std::optional<Failure> failure; // the text's font cannot be read (TextBox::failure)
};

struct ShapeDrawing {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;
    RoundedCornerStyle cornerStyle = RoundedCornerStyle::continuous;
    ShapeStyle fill = Color::black();
};

struct ImageDrawing {
    SharedPicture picture;
    Interpolation interpolation = Interpolation::medium;
};

// What a laid-out node is: a view, a modifier, or the host's widget around them.
enum class LayoutKind {
    widget,
    emptyView,
    text,
    rectangle,
    roundedRectangle,
    capsule,
    circle,
    image,
    spacer,
    vstack,
    hstack,
    zstack,
    group,
    geometryReader,
    frame,
    padding,
    offset,
    position,
    fixedSize,
};

// The name of a kind in the dumps: "VStack", "Text", "frame", "padding", "Circle", ...
std::string_view kindName(LayoutKind kind);

// One node of the laid-out tree. Frames are in the coordinates of the whole picture, where the
// node is drawn (offsets included).
struct LayoutNode {
    LayoutKind kind = LayoutKind::emptyView;
    Rect frame;
    std::vector<LayoutNode> children;
    std::optional<std::string> id; // the identity of a ForEach element's group
    std::optional<TextDrawing> text;
    std::optional<ShapeDrawing> shape;
    std::optional<ImageDrawing> image;
};

// Lays `view` out for `proposal` with its top-left corner at `origin`. The root's frame size is
// the view's answer, which may exceed the proposal.
LayoutNode layout(const View& view, Proposal proposal, Point origin, const TextMeasurer& measurer);

// The size `view` chooses for `proposal`, without placing anything.
Size sizeThatFits(const View& view, Proposal proposal, const TextMeasurer& measurer);

// Moves a laid-out subtree by (dx, dy).
void translate(LayoutNode& node, double dx, double dy);

// Dumps of a laid-out tree: JSON (one object per node with kind, frame [x, y, w, h], children;
// texts add text, shown, fontSize, weight, color; shapes add their fill) and a compact
// indented text form for tests and debugging. Lengths are rounded to 0.01 pt, font sizes and
// colour components to 0.001; a length that is not finite is written as "inf", "-inf" or "nan".
std::string dumpJson(const LayoutNode& root);
std::string dumpText(const LayoutNode& root);

} // namespace tirelo
