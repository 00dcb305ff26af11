// Frames, padding, fixedSize, position, offset, GeometryReader, ZStack, shapes and pictures.

#include <string>
#include <vector>

#include "toolkit/layout_test_support.h"

namespace tirelo::testing {
namespace {

// Lays out small views under a given proposal and compares the node frames with worked-out
// numbers. Modifiers that wrap one child go through tables of this struct and expectFrames, which
// reads the root node as the modifier and its single child as the wrapped view. The other tests
// walk the tree themselves, or call sizeThatFits with the fake measurer where the size alone
// matters. Node frames are absolute: the origin passed to layOut is included in a child's frame as
// well as in the root's. Expected text sizes rest on the measurer's fixed width per character.
struct FrameCase {
    const char* name;
    View view;
    Proposal proposal;
    Rect outer; // the modifier's frame, laid out at the origin
    Rect inner; // its child's frame
};

// The child count is asserted before children[0] is read, since the index would be out of range on
// an empty list. A failed ASSERT leaves this function but not the calling test, so the remaining
// rows of a table still run, and the trace tells which row failed.
void expectFrames(const FrameCase& row) {
    SCOPED_TRACE(row.name);
    LayoutNode root = layOut(row.view, row.proposal);
    EXPECT_TRUE(framesNear(root.frame, row.outer));
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_TRUE(framesNear(root.children[0].frame, row.inner));
}

// A text of `chars` characters at 10 points: 6 points a character, 12 tall on one line.
View word(int chars) {
    return Text(std::string(static_cast<std::size_t>(chars), 'x')).font(Font::system(10));
}

TEST(LayoutFrames, FlexibleFrameRules) {
    // Each axis is settled on its own. With both bounds the proposal is clamped: 100 within 20 to
    // 40 gives 40. With a maximum alone the child's size is a floor: offered 30, a child of 60
    // under a maximum of 84 gives 60. With a minimum alone the child's size is a ceiling: offered
    // 30, a minimum of 40 and a child of 60 give 40, and the centred child starts at (40 − 60) / 2
    // = −10. An axis without bounds takes the child's size. The child is not clipped, so its frame
    // may exceed the outer one.
    const FrameCase cases[] = {
        {"infinite maximum takes all offered, child aligned by the frame",
         word(4).frame(FlexibleFrame{
             .maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::bottomTrailing}),
         {100, 50},
         {0, 0, 100, 50},
         {76, 38, 24, 12}},
        {"finite maximum caps the proposal when the child is narrower",
         word(4).frame(FlexibleFrame{.maxWidth = 84, .alignment = Alignment::leading}),
         {148, 50},
         {0, 0, 84, 12},
         {0, 0, 24, 12}},
        {"maximum only, offered less than the child needs: the child's size",
         block(60, 10).frame(FlexibleFrame{.maxWidth = 84}),
         {30, 50},
         {0, 0, 60, 10},
         {0, 0, 60, 10}},
        {"minimum only, offered less than the child: the proposal raised to the minimum",
         block(60, 10).frame(FlexibleFrame{.minWidth = 40}),
         {30, 50},
         {0, 0, 40, 10},
         {-10, 0, 60, 10}},
        {"minimum only, offered more than the child: the child's size",
         word(2).frame(FlexibleFrame{.minWidth = 4}),
         {30, 50},
         {0, 0, 12, 12},
         {0, 0, 12, 12}},
        {"both bounds clamp the proposal",
         word(2).frame(FlexibleFrame{.minWidth = 20,
                                     .maxWidth = 40,
                                     .minHeight = 5,
                                     .maxHeight = 8,
                                     .alignment = Alignment::topLeading}),
         {100, 100},
         {0, 0, 40, 8},
         {0, 0, 12, 12}},
        {"unspecified proposal: the child's size, clamped when both bounds are set",
         word(2).frame(
             FlexibleFrame{.minWidth = 20, .maxWidth = 40, .alignment = Alignment::topLeading}),
         {std::nullopt, std::nullopt},
         {0, 0, 20, 12},
         {0, 0, 12, 12}},
        {"unspecified proposal with an infinite maximum only: the child's size",
         word(2).frame(FlexibleFrame{.maxWidth = infinity}),
         {std::nullopt, std::nullopt},
         {0, 0, 12, 12},
         {0, 0, 12, 12}},
        {"ideal length replaces an unspecified proposal",
         Rectangle().frame(FlexibleFrame{.idealWidth = 33, .maxWidth = infinity}),
         {std::nullopt, 5},
         {0, 0, 33, 5},
         {0, 0, 33, 5}},
        {"the child gets the proposal clamped to the bounds",
         Rectangle().frame(FlexibleFrame{.minWidth = 10, .maxWidth = 30, .minHeight = 20}),
         {100, 5},
         {0, 0, 30, 20},
         {0, 0, 30, 20}},
    };
    for (const FrameCase& row : cases)
        expectFrames(row);
}

TEST(LayoutFrames, FixedFramePaddingAndFixedSize) {
    // A fixed length replaces the proposal on its axis, and the child is aligned inside it: (40 −
    // 12) / 2 = 14 across, and (10 − 30) / 2 = −10 when the child is larger. Padding is taken off
    // the proposal before the child is asked and added to its answer: 100 − 4 − 4 = 92. With 30 of
    // padding in an offer of 20 the child gets 0 and the whole is 30 wide. A shape with nothing
    // specified is 10 long, hence 10 + 2 + 2 = 14. In the wrapping row two words need 9 × 6 = 54
    // of the 30 offered, so three lines of 12 make 36.
    const FrameCase cases[] = {
        {"fixed width and height, child centred",
         word(2).frame(FrameSize{40, 20}),
         {100, 100},
         {0, 0, 40, 20},
         {14, 4, 12, 12}},
        {"fixed height only: width follows the child, which gets the parent's width",
         Rectangle().frame(FrameSize{.height = 13}),
         {140, 100},
         {0, 0, 140, 13},
         {0, 0, 140, 13}},
        {"fixed width only, child aligned leading",
         word(2).frame(FrameSize{.width = 112, .alignment = Alignment::leading}),
         {300, 100},
         {0, 0, 112, 12},
         {0, 0, 12, 12}},
        {"frame smaller than its child: the child overflows, centred",
         block(30, 30).frame(FrameSize{10, 10}),
         {100, 100},
         {0, 0, 10, 10},
         {-10, -10, 30, 30}},
        {"padding on every edge",
         Rectangle().padding(4),
         {100, 50},
         {0, 0, 100, 50},
         {4, 4, 92, 42}},
        {"padding on vertical edges only",
         word(3).padding(Edges::vertical, 4),
         {100, 50},
         {0, 0, 18, 20},
         {0, 4, 18, 12}},
        {"padding larger than the proposal floors the child's proposal at 0",
         Rectangle().padding(Edges::leading, 30),
         {20, 10},
         {0, 0, 30, 10},
         {30, 0, 0, 10}},
        {"padding leaves an unspecified proposal unspecified",
         Rectangle().padding(2),
         {std::nullopt, std::nullopt},
         {0, 0, 14, 14},
         {2, 2, 10, 10}},
        {"fixedSize: the child's ideal size, overflow allowed",
         word(20).fixedSize(),
         {30, 5},
         {0, 0, 120, 12},
         {0, 0, 120, 12}},
        {"fixedSize vertically only: wraps at the width, keeps every line",
         Text("aaaa bbbb cccc").font(Font::system(10)).fixedSize(false, true),
         {30, 5},
         {0, 0, 24, 36},
         {0, 0, 24, 36}},
    };
    for (const FrameCase& row : cases)
        expectFrames(row);
}

TEST(LayoutModifiers, PositionCentresTheChildAndTakesTheProposal) {
    // The halo of a widget backdrop: a square centred on the bottom edge.
    View halo = Circle().frame(FrameSize{40, 40}).position(100, 60);
    // The position counts from the region's own corner and names the child's centre, so the circle
    // starts at 11 + 100 − 20 = 91 and 11 + 60 − 20 = 51. It reaches past the bottom of the
    // region, and the region's frame does not grow with it.
    LayoutNode root = layOut(halo, {170, 60}, {11, 11});
    EXPECT_TRUE(framesNear(root.frame, {11, 11, 170, 60}));
    EXPECT_TRUE(framesNear(root.children[0].frame, {91, 51, 40, 40}));
    EXPECT_TRUE(framesNear(root.children[0].children[0].frame, {91, 51, 40, 40}));

    // Unspecified parts of the proposal take the child's size.
    Size size = sizeThatFits(block(30, 20).position(0, 0), {std::nullopt, 50}, fakeMeasurer());
    // The two axes are independent: the width is unspecified and takes the child's 30, while the
    // height takes the 50 offered, not the child's 20.
    EXPECT_EQ(size, (Size{30, 50}));
}

TEST(LayoutModifiers, OffsetMovesTheDrawingNotTheLayout) {
    View stack =
        ZStack(Alignment::leading, {
                                       Capsule().frame(FrameSize{140, 13}),
                                       RoundedRectangle(1).frame(FrameSize{2, 13}).offset(111, 0),
                                   });
    // Leading alignment puts the tick at x = 5, and the offset then moves it to 5 + 111 = 116. The
    // offset node, the fixed frame below it and the shape carry the same moved frame, so a reader
    // of the tree must not add the offset again.
    LayoutNode root = layOut(stack, {140, 13}, {5, 5});
    EXPECT_TRUE(framesNear(root.frame, {5, 5, 140, 13}));
    const LayoutNode& tick = root.children[1];
    EXPECT_EQ(tick.kind, LayoutKind::offset);
    EXPECT_TRUE(framesNear(tick.frame, {116, 5, 2, 13}));
    EXPECT_TRUE(framesNear(tick.children[0].frame, {116, 5, 2, 13}));
    EXPECT_TRUE(framesNear(tick.children[0].children[0].frame, {116, 5, 2, 13}));

    // The offset child still takes its own room in a stack.
    LayoutNode row =
        layOut(HStack(VerticalAlignment::top, 0, {block(10, 10).offset(50, 50), block(10, 10)}),
               {100, 100});
    // The first block is drawn at (50, 50) but still fills 0 to 10 in the row. The second
    // therefore starts at 10, and the row stays 20 × 10 instead of growing around the moved
    // drawing.
    EXPECT_TRUE(framesNear(row.frame, {0, 0, 20, 10}));
    EXPECT_TRUE(framesNear(row.children[0].frame, {50, 50, 10, 10}));
    EXPECT_TRUE(framesNear(row.children[1].frame, {10, 0, 10, 10}));
}

TEST(LayoutModifiers, GeometryReaderContentLivesUntilPlaced) {
    // The content view exists only inside the layout call (its text is made there); the laid-out
    // text must still read it. The sanitizer builds catch a text read after its view is gone.
    View reader = GeometryReader([](Size size) {
        return Text("made for a width of " + std::to_string(static_cast<int>(size.width)) +
                    " points");
    });
    LayoutNode root = layOut(reader, {140, 100}, {0, 0});
    ASSERT_EQ(root.children.size(), 1u);
    // The optional has to hold a text before the arrow is used on it; reading through an empty one
    // is undefined behaviour, so this check stops the test first.
    ASSERT_TRUE(root.children[0].text.has_value());
    EXPECT_EQ(root.children[0].text->string, "made for a width of 140 points");
    EXPECT_EQ(root.children[0].text->shown, "made for a width of 140 points");
}

TEST(LayoutModifiers, GeometryReaderHandsItsFullSizeToItsContent) {
    // The content closure below captures this vector by reference and appends to it during layout,
    // so it has to outlive the layOut call.
    std::vector<Size> seen;
    View bar =
        GeometryReader([&](Size size) {
            seen.push_back(size);
            return ZStack(
                Alignment::leading,
                {
                    Capsule().frame(FrameSize{size.width, size.height}),
                    Capsule().frame(FrameSize{std::max(7.0, size.width * 0.74), size.height}),
                });
        }).frame(FrameSize{.height = 13});
    // The fixed frame is the root and passes its height on, so the reader beneath it is offered
    // 140 × 13 and not 140 × 100. The second capsule is then max(7, 140 × 0.74) = 103.6 wide; the
    // 7 would win for widths below about 9.5.
    LayoutNode root = layOut(bar, {140, 100}, {11, 20});

    // Asserted before seen[0] is read, which would be out of range if the content had not been
    // made.
    ASSERT_EQ(seen.size(), 1u); // called once, when placed
    EXPECT_EQ(seen[0], (Size{140, 13}));
    const LayoutNode& reader = root.children[0];
    EXPECT_EQ(reader.kind, LayoutKind::geometryReader);
    EXPECT_TRUE(framesNear(reader.frame, {11, 20, 140, 13}));
    const LayoutNode& stack = reader.children[0];
    EXPECT_TRUE(framesNear(stack.frame, {11, 20, 140, 13}));
    EXPECT_TRUE(framesNear(stack.children[1].frame, {11, 20, 103.6, 13}));

    // Content smaller than the reader sits at its top-left corner, not centred.
    LayoutNode small = layOut(GeometryReader([](Size) { return block(10, 10); }), {100, 100});
    EXPECT_TRUE(framesNear(small.children[0].frame, {0, 0, 10, 10}));
    // Asked for its ideal size, a reader answers 10 × 10.
    EXPECT_EQ(sizeThatFits(GeometryReader([](Size) { return block(50, 50); }), {}, fakeMeasurer()),
              (Size{10, 10}));
}

TEST(LayoutModifiers, ZStackIsTheUnionOfItsAlignedLayers) {
    struct Case {
        const char* name;
        Alignment alignment;
        Rect small;
    };
    // The width 60 comes from the second layer and the height 30 from the third, so no single
    // layer has the size of the whole. The first layer is aligned in that union and not in the 100
    // × 100 offered: centred it sits at (60 − 20) / 2 = 20 and (30 − 10) / 2 = 10, and bottom
    // trailing at 60 − 20 = 40 and 30 − 10 = 20.
    const Case cases[] = {
        {"centre", Alignment::center, {20, 10, 20, 10}},
        {"top leading", Alignment::topLeading, {0, 0, 20, 10}},
        {"bottom trailing", Alignment::bottomTrailing, {40, 20, 20, 10}},
        {"leading", Alignment::leading, {0, 10, 20, 10}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        LayoutNode root =
            layOut(ZStack(row.alignment, {block(20, 10), block(60, 5), block(8, 30)}), {100, 100});
        EXPECT_TRUE(framesNear(root.frame, {0, 0, 60, 30}));
        EXPECT_TRUE(framesNear(root.children[0].frame, row.small));
    }
}

TEST(LayoutLeaves, ShapesGradientsAndSpacersTakeTheProposal) {
    struct Case {
        const char* name;
        View view;
        Proposal proposal;
        Size size;
    };
    // An unspecified length becomes 10 for a shape and the minimum for a spacer. A minimum also
    // beats a smaller offer: Spacer(5) offered a height of 2 answers 5. The circle's size is the
    // box it is given, here 10 × 40, and need not be square.
    const Case cases[] = {
        {"rectangle", Rectangle(), {30, 40}, {30, 40}},
        {"circle, unspecified", Circle(), {std::nullopt, 40}, {10, 40}},
        {"gradient as a view",
         GradientView(LinearGradient{Gradient{{Color::black(), Color::white()}}}),
         {170, 170},
         {170, 170}},
        {"spacer outside a stack grows both ways", Spacer(5), {30, 2}, {30, 5}},
        {"spacer outside a stack, unspecified", Spacer(5), {}, {5, 5}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sizeThatFits(row.view, row.proposal, fakeMeasurer()), row.size);
    }
}

TEST(LayoutLeaves, ShapeDrawingsCarryTheirFill) {
    LayoutNode plain = layOut(Circle(), {10, 10});
    ASSERT_TRUE(plain.shape.has_value());
    // The fill holds one of several types. std::get throws when another one is held, so a fill of
    // the wrong kind fails the test as well.
    EXPECT_EQ(std::get<Color>(plain.shape->fill), Color::black());

    // Without a fill of its own a shape takes the foreground colour.
    LayoutNode styled = layOut(Capsule().foregroundStyle(Color::white()), {10, 10});
    EXPECT_EQ(std::get<Color>(styled.shape->fill), Color::white());

    RadialGradient halo{Gradient{{Color::white().opacity(0.7), Color::white().opacity(0)}},
                        UnitPoint::center, 0, 50};
    // The shape's own fill wins over the foreground style, even though the style is applied
    // outside it.
    LayoutNode filled = layOut(Circle().fill(halo).foregroundStyle(Color::black()), {100, 100});
    // The root is the circle itself: neither fill nor foregroundStyle puts a node of its own in
    // the tree.
    EXPECT_EQ(filled.kind, LayoutKind::circle);
    EXPECT_EQ(std::get<RadialGradient>(filled.shape->fill), halo);

    LayoutNode rounded = layOut(RoundedRectangle(1, RoundedCornerStyle::circular), {2, 13});
    EXPECT_EQ(rounded.shape->kind, ShapeKind::roundedRectangle);
    EXPECT_EQ(rounded.shape->cornerRadius, 1);
    EXPECT_EQ(rounded.shape->cornerStyle, RoundedCornerStyle::circular);
}

TEST(LayoutLeaves, PicturesKeepTheirProportions) {
    // One 32-bit value for each of the 200 × 100 pixels, which makes the picture twice as wide as
    // it is tall.
    auto picture = std::make_shared<const Picture>(200, 100, std::vector<std::uint32_t>(200 * 100));
    struct Case {
        const char* name;
        View view;
        Proposal proposal;
        Size size;
    };
    // Fit scales by the smaller of the two ratios and fill by the larger. In a 50 × 50 box these
    // are 50 / 200 = 0.25 and 50 / 100 = 0.5, so fit gives 50 × 25 and fill gives 100 × 50, wider
    // than the box. For 300 × 60 the height decides: 0.6 gives 120 × 60. With one length
    // unspecified the other sets the scale alone, 30 / 100 = 0.3, and with neither the pixel size
    // stands.
    const Case cases[] = {
        {"not resizable: its pixel size", Image(picture), {50, 50}, {200, 100}},
        {"resizable: the proposal", Image(picture).resizable(), {50, 50}, {50, 50}},
        {"fit inside a square",
         Image(picture).resizable().aspectRatio(ContentMode::fit),
         {50, 50},
         {50, 25}},
        {"fit inside a tall box",
         Image(picture).resizable().aspectRatio(ContentMode::fit),
         {300, 60},
         {120, 60}},
        {"fit with one length unspecified",
         Image(picture).resizable().aspectRatio(ContentMode::fit),
         {std::nullopt, 30},
         {60, 30}},
        {"fit, ideal: natural size",
         Image(picture).resizable().aspectRatio(ContentMode::fit),
         {},
         {200, 100}},
        {"fill covers the box",
         Image(picture).resizable().aspectRatio(ContentMode::fill),
         {50, 50},
         {100, 50}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sizeThatFits(row.view, row.proposal, fakeMeasurer()), row.size);
    }

    // In a square frame the fitted picture is centred; its frame is the drawn rectangle.
    View mascot = Image(picture)
                      .resizable()
                      .interpolation(Interpolation::high)
                      .aspectRatio(ContentMode::fit)
                      .frame(FrameSize{88.4, 88.4});
    // The root is the fixed frame. At a width of 88.4 the picture is 44.2 tall, so it starts at 10
    // + (88.4 − 44.2) / 2 = 32.1. The image is the frame's direct child, as the modifiers between
    // them add no nodes.
    LayoutNode root = layOut(mascot, {170, 170}, {10, 10});
    const LayoutNode& image = root.children[0];
    EXPECT_TRUE(framesNear(image.frame, {10, 32.1, 88.4, 44.2}));
    ASSERT_TRUE(image.image.has_value());
    // Compares shared pointers, so the node has to refer to the same picture object and not to a
    // copy with equal pixels.
    EXPECT_EQ(image.image->picture, picture);
    EXPECT_EQ(image.image->interpolation, Interpolation::high);
}

TEST(LayoutModifiers, ContainerBackgroundIsIgnoredByLayout) {
    View content = block(20, 10).containerBackground(Rectangle());
    LayoutNode root = layOut(content, {100, 100});
    // The frame node is the one block() makes for itself. The background adds neither a node
    // around it nor any size: the root stays 20 × 10, though a Rectangle laid out here would take
    // the 100 × 100 offered.
    EXPECT_EQ(root.kind, LayoutKind::frame);
    EXPECT_TRUE(framesNear(root.frame, {0, 0, 20, 10}));
}

} // namespace
} // namespace tirelo::testing
