// The backdrop's laid-out tree: gradient, halo and picture where its geometry says.

#include <gtest/gtest.h>

#include <functional>

#include "presentation/colors.h"
#include "presentation/widget_backdrop.h"
#include "support/layout_tree.h"
#include "toolkit/layout.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using Place = WidgetBackdrop::MascotPlace;
constexpr double tolerance = 1e-6;

// A 64 × 80 opaque picture, taller than wide, to see the fit keep its proportions.
SharedPicture tallPicture() {
    // The pixel vector holds width times height entries, 64 × 80 = 5120, so the three numbers have
    // to change together.
    return std::make_shared<const Picture>(64, 80,
                                           std::vector<std::uint32_t>(64 * 80, 0xFF336699u));
}

using testing::findAll;

// Frames carry their top-left corner, so the centre is recovered by adding half the side. The halo
// centred at (141.712, 170) with side 210.8 therefore has its frame at (36.312, 64.6), and it
// reaches past the right and bottom edges of a 170 × 170 backdrop.
void expectCentredSquare(const Rect& frame, Point center, double side) {
    EXPECT_NEAR(frame.x + frame.width / 2, center.x, tolerance);
    EXPECT_NEAR(frame.y + frame.height / 2, center.y, tolerance);
    EXPECT_NEAR(frame.width, side, tolerance);
    EXPECT_NEAR(frame.height, side, tolerance);
}

// Lays out the real view tree and compares its frames with literal numbers rather than with a call
// to backdropGeometry, so a mistake in the geometry cannot cancel itself out here. The picture
// needs both a corner place and a picture: the last two cases each withhold one of them and expect
// no image node.
TEST(BackdropLayout, DrawsGradientHaloAndPictureWhereTheGeometrySays) {
    struct Case {
        const char* name;
        Size size;
        Place place;
        bool withPicture;
        Point haloCenter;
        double haloDiameter, haloEndRadius, haloOpacity;
        std::optional<Point> pictureCenter;
        double pictureSide;
    };
    const Case cases[] = {
        {"small, trailing",
         {170, 170},
         Place::bottomTrailing,
         true,
         {141.712, 170},
         210.8,
         105.4,
         0.7,
         Point{141.712, 157.624},
         88.4},
        {"medium, leading",
         {364, 170},
         Place::bottomLeading,
         true,
         {44.268, 170},
         210.8,
         105.4,
         0.7,
         Point{44.268, 155.244},
         105.4},
        {"small, none: never the picture",
         {170, 170},
         Place::none,
         true,
         {170, 170},
         238,
         119,
         0.45,
         std::nullopt,
         0},
        {"trailing without a picture",
         {170, 170},
         Place::bottomTrailing,
         false,
         {141.712, 170},
         210.8,
         105.4,
         0.7,
         std::nullopt,
         0},
    };
    // Parsed from the same string the backdrop receives, so the halo colours below are compared
    // with the parser's own result.
    const Color accent = colorFromHex("#5B5BF5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WidgetBackdrop backdrop{"#5B5BF5", c.withPicture ? tallPicture() : nullptr, c.place};
        const LayoutNode root = layout(backdrop.body(), Proposal{c.size.width, c.size.height},
                                       Point{0, 0}, textMeasurer());
        EXPECT_EQ(root.frame, (Rect{0, 0, c.size.width, c.size.height}));

        // Back to front: the gradient, the halo, then the picture.
        std::vector<std::string> drawn;
        // A std::function, because the lambda has to call itself by name. It visits a node before
        // its children and siblings in order, which makes the list follow the painting order;
        // nodes with neither shape nor image are containers or text and are passed over.
        std::function<void(const LayoutNode&)> collect = [&](const LayoutNode& node) {
            if (node.shape || node.image) {
                drawn.emplace_back(kindName(node.kind));
            }
            for (const LayoutNode& child : node.children) {
                collect(child);
            }
        };
        collect(root);
        // The first kind is copied from the tree itself, so the comparison leaves the gradient's
        // node kind open and fixes what comes after it. An empty tree still fails, since the
        // expected list holds at least two entries.
        const std::string gradientKind = drawn.empty() ? "" : drawn.front();
        std::vector<std::string> expected{gradientKind, "Circle"};
        if (c.pictureCenter) {
            expected.push_back("Image");
        }
        EXPECT_EQ(drawn, expected);

        const auto circles = findAll(root, LayoutKind::circle);
        // Stops here on a wrong count, because circles[0] is read next.
        ASSERT_EQ(circles.size(), 1u);
        expectCentredSquare(circles[0]->frame, c.haloCenter, c.haloDiameter);
        // get_if gives null when the circle has another kind of fill, which the assertion turns
        // into a failure instead of a null dereference.
        const auto* halo = std::get_if<RadialGradient>(&circles[0]->shape->fill);
        ASSERT_NE(halo, nullptr);
        EXPECT_EQ(halo->center, UnitPoint::center);
        EXPECT_EQ(halo->startRadius, 0);
        EXPECT_NEAR(halo->endRadius, c.haloEndRadius, tolerance);
        // The outer stop is the accent at zero opacity, not some other transparent colour, so the
        // hue stays the same while the halo fades.
        EXPECT_EQ(halo->gradient.colors,
                  (std::vector<Color>{accent.opacity(c.haloOpacity), accent.opacity(0)}));

        const auto images = findAll(root, LayoutKind::image);
        ASSERT_EQ(images.size(), c.pictureCenter ? 1u : 0u);
        if (c.pictureCenter) {
            // Fitted into its s × s frame with its own proportions (64 × 80), centred.
            const Rect& frame = images[0]->frame;
            EXPECT_NEAR(frame.height, c.pictureSide, tolerance);
            // The height fills the square and the width follows from the proportions: a side of
            // 88.4 gives 88.4 × 64 / 80 = 70.72, and 105.4 gives 84.32.
            EXPECT_NEAR(frame.width, c.pictureSide * 64 / 80, tolerance);
            EXPECT_NEAR(frame.x + frame.width / 2, c.pictureCenter->x, tolerance);
            EXPECT_NEAR(frame.y + frame.height / 2, c.pictureCenter->y, tolerance);
            EXPECT_EQ(images[0]->image->interpolation, Interpolation::high);
        }
    }
}

TEST(BackdropLayout, GradientFillsTheBackdropFromTopToBottom) {
    const WidgetBackdrop backdrop{"#5B5BF5", nullptr, Place::bottomTrailing};
    const LayoutNode root =
        layout(backdrop.body(), Proposal{364, 170}, Point{0, 0}, textMeasurer());
    const LinearGradient* gradient = nullptr;
    Rect frame;
    // Searches by fill type rather than node kind, and keeps the first linear gradient met in a
    // parent-first walk.
    std::function<void(const LayoutNode&)> find = [&](const LayoutNode& node) {
        if (node.shape && !gradient) {
            if (const auto* linear = std::get_if<LinearGradient>(&node.shape->fill)) {
                // Points into the tree owned by root, so root must outlive the checks below. The
                // walk goes on after a match, but the test on gradient above keeps a later one
                // from replacing it.
                gradient = linear;
                frame = node.frame;
            }
        }
        for (const LayoutNode& child : node.children) {
            find(child);
        }
    };
    find(root);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(frame, (Rect{0, 0, 364, 170}));
    EXPECT_EQ(gradient->gradient.colors, (std::vector<Color>{backdropTop(), backdropBottom()}));
    EXPECT_EQ(gradient->startPoint, UnitPoint::top);
    EXPECT_EQ(gradient->endPoint, UnitPoint::bottom);
}

TEST(BackdropLayout, UnreadableAccentGivesABlackHalo) {
    const WidgetBackdrop backdrop{"violet", nullptr, Place::none};
    const LayoutNode root =
        layout(backdrop.body(), Proposal{170, 170}, Point{0, 0}, textMeasurer());
    const auto circles = findAll(root, LayoutKind::circle);
    ASSERT_EQ(circles.size(), 1u);
    // std::get throws if the fill is not a radial gradient, which also fails the test.
    const auto& halo = std::get<RadialGradient>(circles[0]->shape->fill);
    EXPECT_EQ(halo.gradient.colors.front(), Color::black().opacity(0.45));
}

} // namespace
} // namespace tirelo
