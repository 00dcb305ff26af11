// Renders the widgets as the host draws them and probes pixels; also leaves the sample's three
// widgets as PNGs under rendered-widgets/ for people to look at.

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "presentation/colors.h"
#include "widget_fixture.h"

namespace tirelo {
namespace {

using fixture::textNode;

// A failed render is recorded without stopping the test, as a fatal assertion cannot be used in a
// function that returns a value; the caller then gets a default Raster. `family` must be the one
// the widget was composed for.
Raster rasterOf(const LayoutNode& widget, WidgetFamily family) {
    const Result<Raster> raster = rasterize(widget, fixture::widgetRenderOptions(family));
    EXPECT_TRUE(raster.has_value());
    return raster.value_or(Raster{});
}

// Colour channels are scaled from 0–1 to 0–255 and rounded, so 0.5 becomes 128. Each channel may
// differ by up to `tolerance` inclusive, and a pixel that is not fully opaque never matches.
bool near(const Raster::Rgba& pixel, const Color& color, int tolerance) {
    const auto channel = [](double value) { return static_cast<int>(std::lround(value * 255)); };
    return pixel.a == 255 && std::abs(pixel.r - channel(color.red)) <= tolerance &&
           std::abs(pixel.g - channel(color.green)) <= tolerance &&
           std::abs(pixel.b - channel(color.blue)) <= tolerance;
}

// How many device pixels inside `frame` (points) are drawn in `color`.
int pixelsNear(const Raster& raster, const Rect& frame, const Color& color, double scale = 2) {
    int count = 0;
    // Both edges are truncated and the far one is excluded: x 10.25 with width 5 at scale 2 covers
    // columns 20 to 29.
    for (int y = static_cast<int>(frame.y * scale);
         y < static_cast<int>((frame.y + frame.height) * scale); ++y) {
        for (int x = static_cast<int>(frame.x * scale);
             x < static_cast<int>((frame.x + frame.width) * scale); ++x) {
            // The bounds are tested before the pixel is read, so a frame reaching past the image
            // just counts fewer pixels.
            if (x >= 0 && y >= 0 && x < raster.width && y < raster.height &&
                near(raster.at(x, y), color, 10)) {
                ++count;
            }
        }
    }
    return count;
}

// Uses the same factor of 2 as the render options, but has no bounds check: the point must lie
// inside the image.
Raster::Rgba pointPixel(const Raster& raster, double x, double y) {
    return raster.at(static_cast<int>(x * 2), static_cast<int>(y * 2));
}

TEST(WidgetPixels, SafeToSpendAmountIsCoralWhenNegative) {
    for (const bool negative : {false, true}) {
        SCOPED_TRACE(negative ? "negative" : "positive");
        WidgetData data = WidgetData::sample();
        // Only the flag changes, not the amount's text, so the colour has to follow the flag
        // rather than a sign in the string.
        data.isNegative = negative;
        const LayoutNode widget = fixture::composeWidget<SafeToSpendWidget>(data);
        const Raster raster = rasterOf(widget, WidgetFamily::systemSmall);
        const Rect amount = textNode(fixture::contentOf(widget), data.available).frame;
        const int coral = pixelsNear(raster, amount, alertCoral());
        const int white = pixelsNear(raster, amount, Color::white());
        if (negative) {
            EXPECT_GT(coral, 200);
            // Requiring zero pixels of the other colour shows that the whole amount changed, not
            // just part of it.
            EXPECT_EQ(white, 0);
        } else {
            EXPECT_EQ(coral, 0);
            EXPECT_GT(white, 200);
        }
    }
}

TEST(WidgetPixels, IncomeAmountIsGreen) {
    const WidgetData data = WidgetData::sample();
    const LayoutNode widget = fixture::composeWidget<UpcomingWidget>(data);
    const Raster raster = rasterOf(widget, WidgetFamily::systemMedium);
    const LayoutNode& content = fixture::contentOf(widget);
    // Both amounts are found by their exact sample strings, so changing those in the sample means
    // changing them here.
    const Rect income = textNode(content, "+2 950 \u20ac").frame;
    const Rect debit = textNode(content, "\u2212890 \u20ac").frame;
    EXPECT_GT(pixelsNear(raster, income, incomeGreen()), 50);
    EXPECT_EQ(pixelsNear(raster, income, Color::white()), 0);
    EXPECT_EQ(pixelsNear(raster, debit, incomeGreen()), 0);
    EXPECT_GT(pixelsNear(raster, debit, Color::white()), 50);
}

TEST(WidgetPixels, BudgetFillIsAccentOrCoralWhenOver) {
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over" : "within");
        WidgetData data = WidgetData::sample();
        data.budget->isOver = over;
        const LayoutNode widget = fixture::composeWidget<BudgetWidget>(data);
        const Raster raster = rasterOf(widget, WidgetFamily::systemSmall);
        const auto capsules = fixture::findAll(fixture::contentOf(widget), LayoutKind::capsule);
        // Fatal, because the next lines index the second capsule. The track comes first and the
        // fill is drawn over it.
        ASSERT_EQ(capsules.size(), 2u);
        const Rect fill = capsules[1]->frame;
        const double middleY = fill.y + fill.height / 2;
        const Color expected = over ? alertCoral() : colorFromHex("#5B5BF5");
        // Inside the fill, clear of the tick and of the rounded ends.
        EXPECT_TRUE(near(pointPixel(raster, fill.x + 40, middleY), expected, 2));
        // A second probe near the far end shows that one flat colour runs along the fill.
        EXPECT_TRUE(near(pointPixel(raster, fill.x + fill.width - 10, middleY), expected, 2));
        // Past the fill, the track lets the backdrop through, lightened.
        const Raster::Rgba track = pointPixel(raster, fill.x + fill.width + 15, middleY);
        // The wide tolerance makes this strict: an opaque track pixel must differ from the fill by
        // more than 30 in at least one channel.
        EXPECT_FALSE(near(track, expected, 30));
    }
}

} // namespace
} // namespace tirelo
