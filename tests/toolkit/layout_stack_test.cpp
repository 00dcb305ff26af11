// Stacks: how VStack and HStack share their length among fixed, flexible and spacer children,
// spacing, alignment, and groups flattened into the stack.

#include <string>
#include <vector>

#include "toolkit/layout_test_support.h"

namespace tirelo::testing {
namespace {

// Checks how stacks divide their length, place their children and flatten what they are given.
// Rows of this struct go through expectStack, which lays the stack out at the origin and compares
// its size and then its children in order. A spacer counts as a child with a frame of its own, of
// no size across the stack, so it needs an entry in the list too. The later tests cover infinite
// lengths, alignment, groups, empty stacks and inherited text style by reading the nodes directly.
struct StackCase {
    const char* name;
    View stack;
    Proposal proposal;
    Size size;                  // the stack's answer
    std::vector<Rect> children; // where each child lands (stack placed at the origin)
};

void expectStack(const StackCase& row) {
    SCOPED_TRACE(row.name);
    LayoutNode root = layOut(row.stack, row.proposal);
    EXPECT_TRUE(framesNear(root.frame, {0, 0, row.size.width, row.size.height}));
    // The loop indexes both lists by the expected count, so a differing number of children has to
    // stop here. The ASSERT leaves this function alone, and the caller goes on with its next row.
    ASSERT_EQ(root.children.size(), row.children.size());
    for (std::size_t i = 0; i < row.children.size(); ++i) {
        SCOPED_TRACE("child " + std::to_string(i));
        EXPECT_TRUE(framesNear(root.children[i].frame, row.children[i]));
    }
}

TEST(LayoutStack, SharesLengthByFlexibility) {
    // Spacing and spacer minimums come off first, then the less flexible children choose, then
    // shapes, and spacers split the rest. Second row: 200 − 20 − 15 leaves 165, the block takes 20
    // and the rectangle 145. Fourth row: 200 − 40 − 20 leaves 140, so the spacers get 10 + 70 = 80
    // and 30 + 70 = 100. In the HStack row the column is as wide as its longer line, 6 × 6.3 =
    // 37.8, and the amount is 6 × 7.5 = 45, which leaves the spacer 198 − 16 − 37.8 − 45 = 99.2.
    // Frames follow source order, whatever the order of choosing.
    const StackCase cases[] = {
        {"fixed child first, then the shape takes what is left: the spacer yields",
         VStack(HorizontalAlignment::leading, 0, {block(40, 20), Rectangle(), Spacer()}),
         {100, 200},
         {100, 200},
         {{0, 0, 40, 20}, {0, 20, 100, 180}, {0, 200, 0, 0}}},
        {"spacing and the spacers' minimums are taken off before sharing",
         VStack(HorizontalAlignment::leading, 10, {block(40, 20), Rectangle(), Spacer(15)}),
         {100, 200},
         {100, 200},
         {{0, 0, 40, 20}, {0, 30, 100, 145}, {0, 185, 0, 15}}},
        {"flexible children share equally, in source order",
         VStack(HorizontalAlignment::leading, 0, {Rectangle(), block(40, 20), Rectangle()}),
         {100, 200},
         {100, 200},
         {{0, 0, 100, 90}, {0, 90, 40, 20}, {0, 110, 100, 90}}},
        {"spacers share what the others leave, each on top of its minimum",
         VStack(HorizontalAlignment::leading, 0, {Spacer(10), block(40, 20), Spacer(30)}),
         {100, 200},
         {40, 200},
         {{0, 0, 0, 80}, {0, 80, 40, 20}, {0, 100, 0, 100}}},
        {"spacing stands between neighbouring spacers too",
         VStack(HorizontalAlignment::leading, 10, {Spacer(), Spacer(), block(40, 20)}),
         {100, 100},
         {40, 100},
         {{0, 0, 0, 30}, {0, 40, 0, 30}, {0, 80, 40, 20}}},
        {"a spacer never gets less than its minimum, even when the stack overflows",
         VStack(HorizontalAlignment::leading, 0, {block(40, 180), Spacer(30)}),
         {100, 200},
         {40, 210},
         {{0, 0, 40, 180}, {0, 180, 0, 30}}},
        {"an unspecified length asks every child for its ideal size",
         VStack(HorizontalAlignment::leading, 5, {block(20, 10), block(30, 15), Spacer(4)}),
         {std::nullopt, std::nullopt},
         {30, 39},
         {{0, 0, 20, 10}, {0, 15, 30, 15}, {0, 35, 0, 4}}},
        {"a text chooses before a shape: less flexible children go first",
         VStack(HorizontalAlignment::leading, 0,
                {Rectangle(), Text("abcd").font(Font::system(10)), Rectangle()}),
         {50, 100},
         {50, 100},
         {{0, 0, 50, 44}, {0, 44, 24, 12}, {0, 56, 50, 44}}},
        {"an HStack shares its width the same way",
         HStack(VerticalAlignment::top, 8,
                {VStack(HorizontalAlignment::leading, 0,
                        {Text("Loyer").font(Font::system(12.5)).lineLimit(1),
                         Text("le 1er").font(Font::system(10.5)).lineLimit(1)}),
                 Spacer(6), Text("−890 €").font(Font::system(12.5)).lineLimit(1)}),
         {198, 40},
         {198, 27.6},
         {{0, 0, 37.8, 27.6}, {45.8, 0, 99.2, 0}, {153, 0, 45, 15}}},
        {"children wider than the room overflow and are still placed",
         HStack(VerticalAlignment::top, 0, {block(60, 10), block(60, 10)}),
         {100, 10},
         {120, 10},
         {{0, 0, 60, 10}, {60, 0, 60, 10}}},
    };
    for (const StackCase& row : cases)
        expectStack(row);
}

TEST(LayoutStack, InfiniteProposalGoesToEveryChild) {
    // A stack offered infinity passes it on: a spacer then answers infinity.
    Size size = sizeThatFits(VStack(HorizontalAlignment::leading, 0, {block(10, 10), Spacer()}),
                             {100, infinity}, fakeMeasurer());
    // The infinity stays on the stack's own axis: the width is still that of the block.
    EXPECT_EQ(size.height, infinity);
    EXPECT_EQ(size.width, 10);
}

bool hasNaN(const LayoutNode& node) {
    const Rect& f = node.frame;
    // Infinite values pass this check. NaN is what comes of subtracting infinity from infinity, as
    // when an infinite child is aligned within an infinite stack, and from one node it would
    // spread to frames computed from it.
    if (std::isnan(f.x) || std::isnan(f.y) || std::isnan(f.width) || std::isnan(f.height))
        return true;
    for (const LayoutNode& child : node.children) {
        if (hasNaN(child))
            return true;
    }
    return false;
}

TEST(LayoutStack, InfiniteAnswersNeverTurnIntoNaN) {
    // Children that answer infinity, aligned and shared among others, offered every kind of
    // length: frames may be infinite but are never NaN.
    View tree = ZStack(
        Alignment::bottomTrailing,
        {
            HStack(
                VerticalAlignment::center, 4,
                {
                    Spacer(),
                    block(10, 10),
                    Rectangle().frame(FlexibleFrame{.maxWidth = infinity, .maxHeight = infinity}),
                    VStack(HorizontalAlignment::trailing, 2, {Spacer(), Text("x"), Rectangle()})
                        .padding(3),
                }),
            block(5, 5).position(2, 2),
        });
    // The empty proposal leaves both lengths unspecified. The mixed ones make one axis infinite
    // while the other is finite or zero, so that each axis is also tried alone.
    const Proposal proposals[] = {{100, 50}, {infinity, infinity}, {},
                                  {0, 0},    {100, infinity},      {infinity, 0}};
    for (const Proposal& proposal : proposals) {
        LayoutNode root = layOut(tree, proposal);
        EXPECT_FALSE(hasNaN(root)) << dumpText(root);
    }
}

TEST(LayoutStack, AlignsChildrenAcross) {
    struct Case {
        const char* name;
        View stack;
        std::vector<double> crossOffsets; // x in a VStack, y in an HStack
    };
    // The narrower child has 60 − 20 = 40 to spare: leading leaves it at 0, centre moves it by 20
    // and trailing by 40. The wider child sets the 60 and stays at 0.
    const Case cases[] = {
        {"leading", VStack(HorizontalAlignment::leading, 0, {block(20, 5), block(60, 5)}), {0, 0}},
        {"centre", VStack(HorizontalAlignment::center, 0, {block(20, 5), block(60, 5)}), {20, 0}},
        {"trailing",
         VStack(HorizontalAlignment::trailing, 0, {block(20, 5), block(60, 5)}),
         {40, 0}},
        {"top", HStack(VerticalAlignment::top, 0, {block(5, 20), block(5, 60)}), {0, 0}},
        {"middle", HStack(VerticalAlignment::center, 0, {block(5, 20), block(5, 60)}), {20, 0}},
        {"bottom", HStack(VerticalAlignment::bottom, 0, {block(5, 20), block(5, 60)}), {40, 0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Offered more than it needs across, the stack is as wide as its widest child and aligns
        // within that width.
        LayoutNode root = layOut(row.stack, {200, 200}, {3, 7});
        // One table serves both directions, so the node's kind decides which axis is the cross
        // axis. The origin 3 or 7 is subtracted below because frames are absolute.
        bool vertical = root.kind == LayoutKind::vstack;
        EXPECT_EQ(vertical ? root.frame.width : root.frame.height, 60);
        for (std::size_t i = 0; i < row.crossOffsets.size(); ++i) {
            const Rect& frame = root.children[i].frame;
            EXPECT_DOUBLE_EQ(vertical ? frame.x - 3 : frame.y - 7, row.crossOffsets[i]);
        }
    }
}

TEST(LayoutStack, FlattensForEachGroupsAndDropsEmptyViews) {
    struct Line {
        std::string id;
        double height;
    };
    const std::vector<Line> lines = {{"a", 10}, {"b", 20}, {"c", 30}};
    // Counts calls of the content closure, which gives the first line no separator. The expected
    // frames therefore hold only if the closure runs once for each line and in order; a second run
    // would put a separator before "a".
    int index = 0;
    View list = VStack(HorizontalAlignment::leading, 2,
                       {
                           If(false, block(100, 100)),
                           ForEach(
                               lines, [](const Line& line) { return line.id; },
                               [&](const Line& line) {
                                   bool first = index++ == 0;
                                   return Group({If(!first, block(50, 1)), block(50, line.height)});
                               }),
                           Spacer(),
                       });
    LayoutNode root = layOut(list, {50, 200});

    // Empty views take no room and add no spacing; each group's views are the stack's children.
    ASSERT_EQ(root.children.size(), 6u);
    // Both views of a group carry the id of their line, so "b" and "c" appear twice. The spacer
    // stands outside the ForEach and has no id.
    const std::vector<std::optional<std::string>> ids = {"a", "b", "b", "c", "c", std::nullopt};
    // Six children have five gaps of 2. The first separator lies at 10 + 2 = 12 and line "b" at 12
    // + 1 + 2 = 15. The fixed heights add up to 62 and the gaps to 10, so the spacer starts at 72
    // and gets 200 − 72 = 128.
    const std::vector<Rect> frames = {{0, 0, 50, 10}, {0, 12, 50, 1},  {0, 15, 50, 20},
                                      {0, 37, 50, 1}, {0, 40, 50, 30}, {0, 72, 0, 128}};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("child " + std::to_string(i));
        EXPECT_EQ(root.children[i].id, ids[i]);
        EXPECT_TRUE(framesNear(root.children[i].frame, frames[i]));
    }
}

TEST(LayoutStack, EmptyStackTakesNoRoom) {
    LayoutNode root = layOut(
        VStack(HorizontalAlignment::leading, 10, {EmptyView(), If(false, Text("x"))}), {100, 100});
    // With no children left there is no gap to charge, so neither the spacing of 10 nor the 100 ×
    // 100 offered shows in the size.
    EXPECT_TRUE(root.children.empty());
    EXPECT_TRUE(framesNear(root.frame, {0, 0, 0, 0}));
}

TEST(LayoutStack, TextStyleOnAGroupReachesItsFlattenedViews) {
    View stack = VStack(HorizontalAlignment::leading, 0,
                        {Group({Text("ab"), Text("abc")}).font(Font::system(10))});
    LayoutNode root = layOut(stack, {100, 100});
    ASSERT_EQ(root.children.size(), 2u);
    // At 10 points a line is 12 tall and "abc" is 3 × 6 = 18 wide; a font lost in flattening would
    // change both numbers.
    EXPECT_TRUE(framesNear(root.children[1].frame, {0, 12, 18, 12}));
    EXPECT_EQ(root.children[1].text->fontSize, 10);
}

} // namespace
} // namespace tirelo::testing
