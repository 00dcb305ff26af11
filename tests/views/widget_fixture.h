#pragma once

// Lays out the program's widgets as the bundle composes them, and checks their text styles.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/bundle/tirelo_widget_bundle.h"
#include "host/host_driver.h"
#include "host/widget_family.h"
#include "model/widget_data.h"
#include "support/layout_tree.h"
#include "toolkit/font.h"
#include "toolkit/layout.h"
#include "toolkit/render.h"
#include "toolkit/text_engine.h"

namespace tirelo::fixture {

using testing::findAll;
using testing::parentOf;
using testing::textNode;
using testing::texts;
using testing::textStrings;
using testing::visit;

// Lays out the bundle's widget `W` (SafeToSpendWidget, BudgetWidget, UpcomingWidget) for an entry
// of `data` without mascot, at its family's size, with the content function the program draws
// with. The root "widget" node has two children: the backdrop over the whole widget and the
// content at the margins.
template <class W> LayoutNode composeWidget(std::optional<WidgetData> data) {
    const auto configuration = W{}.body();
    const TireloEntry entry{{}, std::move(data), nullptr};
    return layoutWidget(configuration.content(entry), configuration.supportedFamilies().at(0),
                        textMeasurer());
}

// The content subtree of a composed widget.
inline const LayoutNode& contentOf(const LayoutNode& widget) {
    return widget.children.at(1);
}
inline const LayoutNode& backdropOf(const LayoutNode& widget) {
    return widget.children.at(0);
}

inline RenderOptions widgetRenderOptions(WidgetFamily family) {
    return tirelo::widgetRenderOptions(family, 2, OutputFormat::png);
}

// How one text of a view is drawn.
struct TextStyle {
    std::string string;
    double size;
    Font::Weight weight;
    bool digits; // monospaced digits
    Color color;
};

// Each text of `expected`, found by its string in `content`, is drawn in its style.
inline void expectTextStyles(const LayoutNode& content, const std::vector<TextStyle>& expected) {
    for (const TextStyle& e : expected) {
        SCOPED_TRACE(e.string);
        const TextDrawing& text = *textNode(content, e.string).text;
        EXPECT_EQ(text.fontSize, e.size);
        EXPECT_EQ(text.weight, e.weight);
        EXPECT_EQ(text.monospacedDigit, e.digits);
        EXPECT_EQ(text.color, e.color);
    }
}

// The fill of a shape as a solid colour, or nullopt when it is a gradient.
inline std::optional<Color> solidFill(const LayoutNode& node) {
    if (!node.shape) {
        return std::nullopt;
    }
    if (const auto* color = std::get_if<Color>(&node.shape->fill)) {
        return *color;
    }
    return std::nullopt;
}

} // namespace tirelo::fixture
