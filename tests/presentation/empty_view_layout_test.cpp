/*
 * Lays out the empty view with the real text measurer and checks the two text nodes it produces.
 * The first test fixes styles and positions for an ordinary message; the second feeds a message
 * too long for the area. Both use a 148 × 148 proposal placed at (11, 11), so expected coordinates
 * include that offset.
 */
#include <gtest/gtest.h>

#include <functional>

#include "presentation/colors.h"
#include "presentation/widget_empty_view.h"
#include "support/layout_tree.h"
#include "toolkit/layout.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using testing::texts;

TEST(EmptyViewLayout, TitleAboveAWrappedMessageAtTheTopLeadingCorner) {
    const WidgetEmptyView view{"Reste \u00e0 vivre",
                               "Ouvre Tirelo et relie un compte pour remplir ce widget."};
    const LayoutNode root = layout(view.body(), Proposal{148, 148}, Point{11, 11}, textMeasurer());
    EXPECT_EQ(root.frame, (Rect{11, 11, 148, 148}));
    const auto lines = texts(root);
    // Guards the indexing below; the title is expected first, then the message.
    ASSERT_EQ(lines.size(), 2u);

    const LayoutNode& title = *lines[0];
    EXPECT_EQ(title.text->string, "Reste \u00e0 vivre");
    EXPECT_EQ(title.text->fontSize, 12);
    EXPECT_EQ(title.text->weight, Font::Weight::medium);
    EXPECT_EQ(title.text->color, mutedWhite());
    EXPECT_NEAR(title.frame.x, 11, 1e-6);
    EXPECT_NEAR(title.frame.y, 11, 1e-6);

    const LayoutNode& message = *lines[1];
    EXPECT_EQ(message.text->fontSize, 13);
    EXPECT_EQ(message.text->weight, Font::Weight::medium);
    EXPECT_EQ(message.text->color, Color::white().opacity(0.9));
    EXPECT_NEAR(message.frame.x, 11, 1e-6);
    // The gap is measured from the title's laid-out bottom edge, so the check does not depend on
    // the font's line height.
    EXPECT_NEAR(message.frame.y, title.frame.y + title.frame.height + 5, 1e-6);
    // Wrapped within the width, every line shown.
    EXPECT_LE(message.frame.width, 148 + 1e-6);
    // The shown text is what remains after any cutting, so an ellipsis in it would mean lost
    // words.
    EXPECT_EQ(message.text->shown.find("\u2026"), std::string::npos);
    // More than 26 units for 13-point text means the message took more than one line.
    EXPECT_GT(message.frame.height, 2 * 13);
}

TEST(EmptyViewLayout, ALongMessageIsNeverCutShort) {
    std::string message;
    // Twelve copies of 33 characters make 396, enough to need more height than the 148 proposed.
    for (int i = 0; i < 12; ++i) {
        message += "Ouvre Tirelo et relie un compte. ";
    }
    const WidgetEmptyView view{"\u00c0 venir", message};
    const LayoutNode root = layout(view.body(), Proposal{148, 148}, Point{11, 11}, textMeasurer());
    const auto lines = texts(root);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->text->shown.find("\u2026"), std::string::npos);
    // Taller than the content area: it overflows rather than being cut.
    EXPECT_GT(lines[1]->frame.height, 148);
}

} // namespace
} // namespace tirelo
