#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/picture.h"
#include "toolkit/render.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

LayoutNode shapeNode(ShapeKind kind, Rect frame, ShapeStyle fill, double radius = 0,
                     RoundedCornerStyle style = RoundedCornerStyle::continuous) {
    LayoutNode node;
    node.kind = LayoutKind::rectangle;
    node.frame = frame;
    node.shape = ShapeDrawing{kind, radius, style, std::move(fill)};
    return node;
}

LayoutNode group(Rect frame, std::vector<LayoutNode> children) {
    LayoutNode node;
    node.kind = LayoutKind::zstack;
    node.frame = frame;
    node.children = std::move(children);
    return node;
}

Raster draw(const LayoutNode& root, Size size, double scale = 2, double clip = 0) {
    const auto raster = rasterize(root, {.size = size, .scale = scale, .clipCornerRadius = clip});
    EXPECT_TRUE(raster.has_value());
    return raster.value_or(Raster{});
}

void expectColor(const Raster& raster, int x, int y, Raster::Rgba expected, int tolerance = 2) {
    const Raster::Rgba got = raster.at(x, y);
    SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    EXPECT_NEAR(got.r, expected.r, tolerance);
    EXPECT_NEAR(got.g, expected.g, tolerance);
    EXPECT_NEAR(got.b, expected.b, tolerance);
    EXPECT_NEAR(got.a, expected.a, tolerance);
}

constexpr Color red = Color::sRGB(1, 0, 0);
constexpr Color blue = Color::sRGB(0, 0, 1);
constexpr Color green = Color::sRGB(0, 0.5, 0);

TEST(RenderDrawing, CanvasIsTheSizeTimesTheScale) {
    const LayoutNode fill = shapeNode(ShapeKind::rectangle, {0, 0, 170, 170}, red);
    for (double scale : {1.0, 2.0, 3.0}) {
        const Raster raster = draw(fill, {170, 170}, scale);
        EXPECT_EQ(raster.width, static_cast<int>(170 * scale));
        EXPECT_EQ(raster.height, static_cast<int>(170 * scale));
        expectColor(raster, raster.width - 1, raster.height - 1, {255, 0, 0, 255});
    }
    EXPECT_FALSE(rasterize(fill, {.size = {0, 10}}).has_value());
    EXPECT_FALSE(render(fill, {.size = {infinity, 10}}).has_value());
}

TEST(RenderDrawing, LinearGradientRunsFromTopToBottom) {
    const LayoutNode backdrop =
        shapeNode(ShapeKind::rectangle, {0, 0, 100, 100},
                  LinearGradient{{{red, blue}}, UnitPoint::top, UnitPoint::bottom});
    const Raster raster = draw(backdrop, {100, 100});
    expectColor(raster, 100, 0, {255, 0, 0, 255}, 3);
    expectColor(raster, 100, 199, {0, 0, 255, 255}, 3);
    expectColor(raster, 100, 100, {127, 0, 127, 255}, 3);
    // Three colours: the middle one sits halfway.
    const Raster three =
        draw(shapeNode(ShapeKind::rectangle, {0, 0, 100, 100},
                       LinearGradient{{{red, green, blue}}, UnitPoint::top, UnitPoint::bottom}),
             {100, 100});
    expectColor(three, 50, 100, {0, 128, 0, 255}, 3);
}

TEST(RenderDrawing, RadialHaloFadesOutAtTheRim) {
    // A halo as the backdrop draws it: a circle of radius 50 filled from 0.7 to 0 opacity.
    const LayoutNode halo = shapeNode(
        ShapeKind::circle, {0, 0, 100, 100},
        RadialGradient{{{green.opacity(0.7), green.opacity(0)}}, UnitPoint::center, 0, 50});
    const Raster raster = draw(halo, {100, 100});
    expectColor(raster, 100, 100, {0, 128, 0, 178}, 3);
    EXPECT_LT(raster.at(100 + 97, 100).a, 8);  // 48.5 points out: almost clear
    EXPECT_EQ(raster.at(2, 2).a, 0);           // outside the circle
    EXPECT_NEAR(raster.at(150, 100).a, 89, 3); // half way: half the opacity
}

// Rasters at two pixels per point compute radial gradients on a coarser grid. Each of their
// pixels must match the same gradient twice as large drawn at one pixel per point, which is
// computed exactly. The ramp is steep (12.75 levels of opacity per point), so that sampling the
// grid without interpolating, or off by a fraction of a point, shows.
TEST(RenderDrawing, RadialGradientsOnFineRastersMatchTheExactOnes) {
    const auto halo = [](double size) {
        const Rect frame{13.3 * size, 7.7 * size, 100 * size, 100 * size};
        return shapeNode(
            ShapeKind::rectangle, frame,
            RadialGradient{{{red, blue.opacity(0)}}, UnitPoint{0.4, 0.6}, 5 * size, 25 * size});
    };
    const Raster fine = draw(halo(1), {130, 120}, 2);
    const Raster exact = draw(halo(2), {260, 240}, 1);
    ASSERT_EQ(fine.width, exact.width);
    const Point centre{2 * (13.3 + 40), 2 * (7.7 + 60)};
    int compared = 0;
    for (int y = 0; y < exact.height; ++y) {
        for (int x = 0; x < exact.width; ++x) {
            // Away from the two circles where the ramp bends.
            const double distance = std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y) / 2;
            if (distance < 6 || distance > 24) {
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(y * exact.width + x);
            for (int shift = 0; shift < 32; shift += 8) {
                ASSERT_NEAR(static_cast<int>(fine.pixels[at] >> shift & 0xFF),
                            static_cast<int>(exact.pixels[at] >> shift & 0xFF), 2)
                    << "pixel (" << x << ", " << y << ")";
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000);
}

TEST(RenderDrawing, RadialCentreIsInUnitPointsOfTheBounds) {
    const LayoutNode wide = shapeNode(ShapeKind::rectangle, {10, 0, 200, 50},
                                      RadialGradient{{{red, blue}}, UnitPoint{0.25, 0.5}, 0, 20});
    const Raster raster = draw(wide, {220, 50}, 1);
    expectColor(raster, 60, 25, {255, 0, 0, 255}, 12); // 10 + 0.25 × 200
    expectColor(raster, 200, 25, {0, 0, 255, 255}, 2); // padded beyond the end radius
}

TEST(RenderDrawing, CapsuleAndCircleHaveRoundEnds) {
    const Raster capsule = draw(shapeNode(ShapeKind::capsule, {0, 0, 100, 40}, red), {100, 40});
    EXPECT_EQ(capsule.at(0, 0).a, 0);
    EXPECT_EQ(capsule.at(199, 79).a, 0);
    EXPECT_EQ(capsule.at(1, 40).a, 255);  // the middle of the left end
    EXPECT_EQ(capsule.at(100, 1).a, 255); // the straight top edge
    const Raster circle = draw(shapeNode(ShapeKind::circle, {0, 0, 100, 40}, red), {100, 40});
    EXPECT_EQ(circle.at(40, 40).a, 0); // radius 20 around (50, 20): x 30–70
    EXPECT_EQ(circle.at(100, 40).a, 255);
}

int coverage(const Raster& raster, int size) {
    int sum = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            sum += raster.at(x, y).a;
        }
    }
    return sum;
}

TEST(RenderDrawing, ContinuousCornersEaseInEarlierThanCircularOnes) {
    const Rect frame{0, 0, 200, 200};
    const Raster continuous =
        draw(shapeNode(ShapeKind::roundedRectangle, frame, red, 40), {200, 200}, 4);
    const Raster circular =
        draw(shapeNode(ShapeKind::roundedRectangle, frame, red, 40, RoundedCornerStyle::circular),
             {200, 200}, 4);
    // 30 points from the corner along the top edge the continuous corner lies about 0.4
    // points inside the quarter circle; both meet again near the diagonal.
    const int x = 4 * 30;
    int continuousTop = 0;
    int circularTop = 0;
    for (int y = 0; y < 40; ++y) {
        continuousTop += continuous.at(x, y).a == 0;
        circularTop += circular.at(x, y).a == 0;
    }
    EXPECT_GT(continuousTop, circularTop);
    EXPECT_NEAR(continuous.at(47, 47).a, circular.at(47, 47).a, 60); // 0.293 r along the diagonal
    // The corner square 1.53 r wide holds less paint with the eased corner.
    EXPECT_LT(coverage(continuous, 4 * 61), coverage(circular, 4 * 61));
    for (const Raster* raster : {&continuous, &circular}) {
        EXPECT_EQ(raster->at(0, 0).a, 0);
        EXPECT_EQ(raster->at(400, 0).a, 255); // middle of the top edge
        EXPECT_EQ(raster->at(0, 400).a, 255); // middle of the left edge
        EXPECT_EQ(raster->at(799, 799).a, 0);
    }
    // Too little room for the easing: circular arcs (a 2 × 13 tick with radius 1).
    const Raster tick =
        draw(shapeNode(ShapeKind::roundedRectangle, {0, 0, 2, 13}, red, 1), {2, 13}, 4);
    EXPECT_EQ(tick.at(4, 26).a, 255);
    EXPECT_LT(tick.at(0, 0).a, 128);
}

TEST(RenderDrawing, RulesAndBarsCoverWholeDeviceRows) {
    // Laid out at fractional positions (a separator of the upcoming list sits at y 46.83), a
    // rule or a bar is drawn with its edges on the device pixel grid: every device row it
    // touches in a column is fully covered.
    struct Case {
        const char* name;
        ShapeKind kind;
        Rect frame;
        double scale;
        int rows;
        int firstRow; // the device row nearest the frame's top edge
    };
    const Case cases[] = {
        {"1-point rule at 2x", ShapeKind::rectangle, {0, 46.83, 40, 1}, 2, 2, 94},
        {"1-point rule at 1x", ShapeKind::rectangle, {0, 46.83, 40, 1}, 1, 1, 47},
        {"1-point rule at 3x", ShapeKind::rectangle, {0, 46.83, 40, 1}, 3, 3, 140},
        {"rule at 3x, on device rows", ShapeKind::rectangle, {0, 120.5, 40, 1}, 3, 3, 362},
        {"half-point rule at 1x keeps a row", ShapeKind::rectangle, {0, 20.3, 40, 0.5}, 1, 1, 20},
        {"half-point rule at 2x", ShapeKind::rectangle, {0, 10.3, 40, 0.5}, 2, 1, 21},
        {"budget bar track at 2x", ShapeKind::capsule, {0, 29.08, 40, 13}, 2, 26, 58},
        {"budget bar track at 3x", ShapeKind::capsule, {0, 29.08, 40, 13}, 3, 39, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster raster = draw(shapeNode(c.kind, c.frame, Color::white()), {40, 140}, c.scale);
        const int column = raster.width / 2;
        int covered = 0;
        int first = -1;
        for (int y = 0; y < raster.height; ++y) {
            const int alpha = raster.at(column, y).a;
            if (alpha == 0) {
                continue;
            }
            EXPECT_EQ(alpha, 255) << "row " << y << " partly covered";
            first = first < 0 ? y : first;
            ++covered;
        }
        EXPECT_EQ(covered, c.rows);
        EXPECT_EQ(first, c.firstRow);
    }
}

TEST(RenderDrawing, CirclesAndVectorOutputsKeepTheirFractionalFrames) {
    // A circle is not snapped: at a fractional position its rim is antialiased.
    const Raster dot =
        draw(shapeNode(ShapeKind::circle, {10.25, 10.25, 20, 20}, Color::white()), {40, 40}, 1);
    EXPECT_GT(dot.at(20, 10).a, 0);
    EXPECT_LT(dot.at(20, 10).a, 255);
    // An SVG has no pixel grid: the rule is written where it was laid out.
    const auto svg = render(shapeNode(ShapeKind::rectangle, {0, 46.83, 40, 1}, Color::white()),
                            {.size = {40, 60}, .format = OutputFormat::svg});
    ASSERT_TRUE(svg.has_value());
    EXPECT_NE(svg->find("M 0 46.8"), std::string::npos) << *svg;
}

// The widget's shape cuts the finished picture once: along its antialiased edge a layer never
// lets the layers below it show through.
TEST(RenderDrawing, TheWidgetShapeClipsTheLayersOnce) {
    struct Case {
        const char* name;
        double scale;
        int layersBelow; // dark layers under the white one
    };
    const Case cases[] = {{"one dark layer at 2x", 2, 1},
                          {"three dark layers at 2x", 2, 3},
                          {"one dark layer at 3x", 3, 1},
                          {"no layer below at 1x", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LayoutNode> layers;
        for (int i = 0; i < c.layersBelow; ++i) {
            layers.push_back(shapeNode(ShapeKind::rectangle, {0, 0, 170, 170}, Color::black()));
        }
        layers.push_back(shapeNode(ShapeKind::rectangle, {0, 0, 170, 170}, Color::white()));
        const Raster raster = draw(group({0, 0, 170, 170}, layers), {170, 170}, c.scale, 22);
        int edgePixels = 0;
        for (int y = 0; y < raster.height; ++y) {
            for (int x = 0; x < raster.width / 4; ++x) {
                const Raster::Rgba pixel = raster.at(x, y);
                if (pixel.a > 0 && pixel.a < 255) {
                    ++edgePixels;
                    ASSERT_GE(pixel.r, 250) << x << "," << y << " alpha " << pixel.a;
                }
            }
        }
        EXPECT_GT(edgePixels, 20);
    }
}

TEST(RenderDrawing, ClipToTheWidgetShape) {
    const LayoutNode fill = shapeNode(ShapeKind::rectangle, {0, 0, 170, 170}, red);
    const Raster clipped = draw(fill, {170, 170}, 2, 22);
    EXPECT_EQ(clipped.at(0, 0).a, 0);
    EXPECT_EQ(clipped.at(339, 339).a, 0);
    EXPECT_EQ(clipped.at(170, 0).a, 255);
    EXPECT_EQ(clipped.at(170, 170).a, 255);
}

// The cut visits only the pixels it can change; every pixel must still end as the shape's
// coverage of it, which a fill of the same shape on an empty canvas gives.
TEST(RenderDrawing, TheCutKeepsEachPixelInProportionToTheShapesCoverage) {
    struct Case {
        const char* name;
        Size size;
        double scale;
    };
    const Case cases[] = {{"small at 2x", {170, 170}, 2},
                          {"medium at 3x", {364, 170}, 3},
                          {"medium at 1x", {364, 170}, 1},
                          {"corners that take the whole canvas", {40, 40}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect widget{0, 0, c.size.width, c.size.height};
        const Raster cut = draw(shapeNode(ShapeKind::rectangle, widget, red), c.size, c.scale, 22);
        const Raster coverage = draw(
            shapeNode(ShapeKind::roundedRectangle, widget, Color::white(), 22), c.size, c.scale);
        for (int y = 0; y < cut.height; ++y) {
            for (int x = 0; x < cut.width; ++x) {
                ASSERT_NEAR(cut.at(x, y).a, coverage.at(x, y).a, 1) << x << "," << y;
            }
        }
    }
}

// A widget whose size is not a whole number of pixels covers its last column and row in part.
TEST(RenderDrawing, APartlyCoveredLastColumnAndRowAreCut) {
    const Raster raster =
        draw(shapeNode(ShapeKind::rectangle, {0, 0, 110, 60}, red), {100.3, 50.7}, 2, 10);
    ASSERT_EQ(raster.width, 201);
    ASSERT_EQ(raster.height, 102);
    EXPECT_EQ(raster.at(100, 50).a, 255);
    EXPECT_NEAR(raster.at(200, 50).a, 0.6 * 255, 2);  // 200.6 pixels wide
    EXPECT_NEAR(raster.at(100, 101).a, 0.4 * 255, 2); // 101.4 pixels high
}

TEST(RenderDrawing, ChildrenDrawOverTheirParents) {
    LayoutNode parent = shapeNode(ShapeKind::rectangle, {0, 0, 100, 100}, red);
    parent.children.push_back(shapeNode(ShapeKind::rectangle, {0, 0, 50, 100}, blue));
    parent.children.push_back(
        shapeNode(ShapeKind::rectangle, {25, 0, 50, 100}, green.opacity(0.5)));
    const Raster raster = draw(parent, {100, 100}, 1);
    expectColor(raster, 10, 50, {0, 0, 255, 255});
    expectColor(raster, 40, 50, {0, 64, 128, 255}, 2); // half green over blue
    expectColor(raster, 90, 50, {255, 0, 0, 255});
}

std::shared_ptr<const Picture> quadrants() {
    // Red, green / blue, white: premultiplied ARGB.
    return std::make_shared<const Picture>(
        2, 2, std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
}

LayoutNode imageNode(Rect frame, SharedPicture picture) {
    LayoutNode node;
    node.kind = LayoutKind::image;
    node.frame = frame;
    node.image = ImageDrawing{std::move(picture), Interpolation::high};
    return node;
}

TEST(RenderDrawing, PicturesFitTheirFrameWithoutBleeding) {
    const Raster raster = draw(imageNode({0, 0, 100, 100}, quadrants()), {100, 100});
    expectColor(raster, 0, 0, {255, 0, 0, 255}); // the edge stays opaque
    expectColor(raster, 199, 0, {0, 255, 0, 255});
    expectColor(raster, 0, 199, {0, 0, 255, 255});
    expectColor(raster, 199, 199, {255, 255, 255, 255});

    // A 2 × 1 picture in a square frame keeps its proportions, centred.
    const auto strip =
        std::make_shared<const Picture>(2, 1, std::vector<std::uint32_t>{0xFFFF0000, 0xFF0000FF});
    const Raster fitted = draw(imageNode({0, 0, 100, 100}, strip), {100, 100});
    EXPECT_EQ(fitted.at(100, 40).a, 0);
    expectColor(fitted, 2, 100, {255, 0, 0, 255});
    expectColor(fitted, 197, 100, {0, 0, 255, 255});
    EXPECT_EQ(fitted.at(100, 160).a, 0);
}

LayoutNode textNode(std::string text, Rect frame, Color color, const TextMeasurer* measurer) {
    LayoutNode node;
    node.kind = LayoutKind::text;
    node.frame = frame;
    TextDrawing drawing;
    drawing.string = text;
    drawing.shown = text;
    drawing.fontSize = 12;
    drawing.weight = Font::Weight::bold;
    drawing.color = color;
    if (measurer != nullptr) {
        const TextBox box =
            measurer->measure({text, 12, Font::Weight::bold, false}, frame.width, 1);
        drawing.shown = box.shown;
        drawing.baseline = box.baseline;
        drawing.shaped = box.shaped;
    }
    node.text = drawing;
    return node;
}

TEST(RenderDrawing, TextsDrawInTheirColourInsideTheirFrame) {
    const Rect frame{10, 10, 80, 14.52};
    const LayoutNode shaped =
        group({0, 0, 100, 40}, {textNode("Loyer", frame, blue, &textMeasurer())});
    const Raster raster = draw(shaped, {100, 40});
    int inked = 0;
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            const Raster::Rgba pixel = raster.at(x, y);
            if (pixel.a == 0) {
                continue;
            }
            EXPECT_GE(x, 20);
            EXPECT_GE(y, 20);
            EXPECT_LE(y, 20 + 30);
            if (pixel.a == 255) {
                ++inked;
                EXPECT_EQ(pixel.b, 255);
                EXPECT_EQ(pixel.r, 0);
            }
        }
    }
    EXPECT_GT(inked, 50);
    // Without a shaped layout the renderer shapes the text itself, to the same pixels.
    const LayoutNode unshaped = group({0, 0, 100, 40}, {textNode("Loyer", frame, blue, nullptr)});
    EXPECT_EQ(draw(unshaped, {100, 40}).pixels, raster.pixels);
}

LayoutNode sampleTree() {
    LayoutNode root = shapeNode(ShapeKind::rectangle, {0, 0, 170, 170},
                                LinearGradient{{{Color::sRGB(0.1, 0.1, 0.2), Color::black()}},
                                               UnitPoint::top,
                                               UnitPoint::bottom});
    root.children.push_back(shapeNode(
        ShapeKind::circle, {36.3, 64.6, 210.8, 210.8},
        RadialGradient{{{red.opacity(0.7), red.opacity(0)}}, UnitPoint::center, 0, 105.4}));
    root.children.push_back(imageNode({97.5, 113.4, 88.4, 88.4}, quadrants()));
    root.children.push_back(
        textNode("Reste à vivre", {11, 11, 148, 14.52}, Color::white(), &textMeasurer()));
    root.children.push_back(
        shapeNode(ShapeKind::capsule, {11, 130, 148, 13}, Color::white().opacity(0.16)));
    return root;
}

TEST(RenderOutput, SameTreeGivesTheSameBytes) {
    const LayoutNode tree = sampleTree();
    for (OutputFormat format : {OutputFormat::png, OutputFormat::svg, OutputFormat::pdf}) {
        SCOPED_TRACE(static_cast<int>(format));
        const RenderOptions options{
            .size = {170, 170}, .scale = 2, .format = format, .clipCornerRadius = 22};
        const auto first = render(tree, options);
        const auto second = render(tree, options);
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(second.has_value());
        EXPECT_GT(first->size(), 500u);
        EXPECT_TRUE(*first == *second);
    }
}

TEST(RenderOutput, FilesAreWellFormed) {
    const LayoutNode tree = sampleTree();
    const RenderOptions options{.size = {170, 170}, .scale = 2, .clipCornerRadius = 22};

    const auto png = render(tree, options);
    ASSERT_TRUE(png.has_value());
    const auto picture = Picture::decodePng(std::as_bytes(std::span(png->data(), png->size())));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 340);
    EXPECT_EQ(picture->height(), 340);
    // The encoded pixels are the drawn ones (within the rounding of un-premultiplying).
    const Raster raster = draw(tree, {170, 170}, 2, 22);
    for (auto [x, y] : {std::pair{0, 0}, {170, 20}, {170, 300}, {200, 250}, {30, 260}}) {
        const std::uint32_t decoded = picture->pixel(x, y);
        const std::uint32_t drawn = raster.pixels[static_cast<std::size_t>(y * raster.width + x)];
        for (int shift : {0, 8, 16, 24}) {
            EXPECT_NEAR(static_cast<int>((decoded >> shift) & 0xFF),
                        static_cast<int>((drawn >> shift) & 0xFF), 1);
        }
    }

    const auto svg = render(tree, {.size = {170, 170}, .format = OutputFormat::svg});
    ASSERT_TRUE(svg.has_value());
    EXPECT_TRUE(svg->starts_with("<?xml"));
    EXPECT_NE(svg->find("<svg"), std::string::npos);
    EXPECT_NE(svg->find("width=\"170pt\""), std::string::npos);
    EXPECT_TRUE(svg->ends_with("</svg>\n"));

    const auto pdf = render(tree, {.size = {170, 170}, .format = OutputFormat::pdf});
    ASSERT_TRUE(pdf.has_value());
    EXPECT_TRUE(pdf->starts_with("%PDF-"));
    EXPECT_NE(pdf->find("%%EOF"), std::string::npos);
}

TEST(RenderOutput, RendersOnSeveralThreadsAtOnce) {
    const RenderOptions options{.size = {170, 170}, .scale = 2, .clipCornerRadius = 22};
    const auto expected = render(sampleTree(), options);
    ASSERT_TRUE(expected.has_value());
    std::vector<int> mismatches(3, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                mismatches[t] += render(sampleTree(), options) != expected;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(3, 0));
}

} // namespace
} // namespace tirelo
