// The view tree as built: text style merging, modifiers that change a leaf, groups and choices.

#include <gtest/gtest.h>

#include <stdexcept>

#include "toolkit/view.h"

namespace tirelo {
namespace {

// Looks only at the outermost node: null means the view is a bare leaf or group, or that another
// kind of modifier, such as a frame, lies on top. The pointer leads into the view's own node, so
// hold the view in a local while reading it.
const TextEnvironment* environmentOf(const View& view) {
    const auto* modified = std::get_if<ModifiedNode>(&view.node().content);
    return modified ? std::get_if<TextEnvironment>(&modified->modifier) : nullptr;
}

// Modifiers run from the inside out, and a later call fills only the fields still unset. Here
// lineLimit(1) comes first, so lineLimit(3) changes nothing, just as size 12 does not replace size
// 30.
TEST(ViewBuilders, TextStyleMergesIntoOneEnvironmentAndTheInnermostWins) {
    View text = Text("1 240 €")
                    .font(Font::system(30, Font::Weight::bold))
                    .monospacedDigit()
                    .foregroundStyle(Color::white())
                    .lineLimit(1)
                    .minimumScaleFactor(0.55)
                    .font(Font::system(12)) // outer: the inner font stays
                    .lineLimit(3);

    const TextEnvironment* environment = environmentOf(text);
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->font, Font::system(30, Font::Weight::bold));
    EXPECT_EQ(environment->monospacedDigit, true);
    EXPECT_EQ(environment->foreground, Color::white());
    EXPECT_EQ(environment->lineLimit, 1);
    EXPECT_EQ(environment->minimumScaleFactor, 0.55);
    // One environment node directly over the text.
    const auto& modified = std::get<ModifiedNode>(text.node().content);
    // Had a later modifier added a second environment, the child here would be another
    // ModifiedNode.
    EXPECT_TRUE(std::holds_alternative<TextNode>(modified.child.node().content));
}

// The frame separates the two fonts, so the second cannot merge into the first. It gets an
// environment of its own above the frame, holding size 20 and nothing from below.
TEST(ViewBuilders, TextStyleOverALayoutModifierWrapsIt) {
    View framed =
        Text("x").font(Font::system(12)).frame(FrameSize{.width = 10}).font(Font::system(20));
    const TextEnvironment* outer = environmentOf(framed);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->font, Font::system(20));
    EXPECT_FALSE(outer->lineLimit.has_value());
}

// The base is read after the styled view is built: a merge written into a node shared by both
// would show up here as a white foreground.
TEST(ViewBuilders, BuildingLeavesTheOriginalUnchanged) {
    View base = Text("x").font(Font::system(12));
    View styled = base.foregroundStyle(Color::white());
    EXPECT_FALSE(environmentOf(base)->foreground.has_value());
    EXPECT_EQ(environmentOf(styled)->foreground, Color::white());
}

// These modifiers rewrite the leaf instead of wrapping it, so the root still holds a ShapeNode or
// ImageNode; std::get would throw on a wrapper.
TEST(ViewBuilders, LeafModifiersChangeTheLeaf) {
    View circle = Circle().fill(Color::white());
    EXPECT_EQ(std::get<ShapeNode>(circle.node().content).fill, ShapeStyle(Color::white()));

    auto picture = std::make_shared<const Picture>(2, 2, std::vector<std::uint32_t>(4));
    View image =
        Image(picture).resizable().interpolation(Interpolation::high).aspectRatio(ContentMode::fit);
    const auto& node = std::get<ImageNode>(image.node().content);
    EXPECT_TRUE(node.resizable);
    EXPECT_EQ(node.interpolation, Interpolation::high);
    EXPECT_EQ(node.contentMode, ContentMode::fit);
    // Compares the pointers, not the pixels: the node must share the very picture it was given.
    EXPECT_EQ(node.picture, picture);

    // They make no sense elsewhere: a mistake in the view code, reported at once.
    EXPECT_THROW((void)Text("x").fill(Color::white()), std::invalid_argument);
    EXPECT_THROW((void)Circle().resizable(), std::invalid_argument);
    // Order matters even for a shape: once the frame wraps the circle, the root is no longer the
    // leaf, so fill has to come before frame.
    EXPECT_THROW((void)Circle().frame(FrameSize{1, 1}).fill(Color::white()), std::invalid_argument);
}

TEST(ViewBuilders, ChoicesAndGroups) {
    EXPECT_TRUE(EmptyView().isEmpty());
    EXPECT_TRUE(View().isEmpty());
    EXPECT_TRUE(If(false, Text("x")).isEmpty());
    EXPECT_FALSE(If(true, Text("x")).isEmpty());

    struct Item {
        int number;
    };
    std::vector<Item> items = {{1}, {2}};
    // The first function gives each item's id and the second its view. Both lists keep the items'
    // order, so ids[i] names children[i].
    View list = ForEach(
        items, [](const Item& item) { return "item" + std::to_string(item.number); },
        [](const Item& item) { return Text(std::to_string(item.number)); });
    const auto& group = std::get<GroupNode>(list.node().content);
    EXPECT_EQ(group.children.size(), 2u);
    EXPECT_EQ(group.ids, (std::vector<std::string>{"item1", "item2"}));

    // One child and no id: the two lists must be equally long.
    EXPECT_THROW((void)IdentifiedGroup({Text("a")}, {}), std::invalid_argument);
}

TEST(ViewBuilders, StacksKeepAxisAlignmentAndSpacing) {
    // The views are held while their nodes are read.
    const View vertical = VStack(HorizontalAlignment::trailing, 3, {Text("a")});
    const auto& v = std::get<StackNode>(vertical.node().content);
    EXPECT_EQ(v.axis, StackAxis::vertical);
    EXPECT_EQ(v.alignment.horizontal, HorizontalAlignment::trailing);
    EXPECT_EQ(v.spacing, 3);
    // A stack without children is still a StackNode, with its alignment and spacing kept.
    const View horizontal = HStack(VerticalAlignment::bottom, 8, {});
    const auto& h = std::get<StackNode>(horizontal.node().content);
    EXPECT_EQ(h.axis, StackAxis::horizontal);
    EXPECT_EQ(h.alignment.vertical, VerticalAlignment::bottom);
    const View depth = ZStack(Alignment::bottomLeading, {});
    const auto& z = std::get<StackNode>(depth.node().content);
    EXPECT_EQ(z.axis, StackAxis::depth);
    EXPECT_EQ(z.alignment, Alignment::bottomLeading);
}

} // namespace
} // namespace tirelo
