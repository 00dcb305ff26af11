#pragma once

// Lays out and draws a content view over its backdrop through the widget host's own composition,
// and makes a stand-in mascot.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_driver.h"
#include "host/widget_family.h"
#include "model/widget_data.h"
#include "presentation/widget_backdrop.h"
#include "support/layout_tree.h"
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

// Lays out `content` over `backdrop` at the family's size, composed as the widget host does: the
// backdrop is the content's container background. The root "widget" node has two children: the
// backdrop over the whole widget and the content at the margins.
inline LayoutNode composeWidget(const View& content, const WidgetBackdrop& backdrop,
                                WidgetFamily family) {
    return layoutWidget(content.containerBackground(backdrop.body(), Alignment::center), family,
                        textMeasurer());
}

// A stand-in mascot, 120 × 140: a warm oval on a transparent ground, with two eyes, so that its
// corner, size and proportions show in rendered widgets.
inline SharedPicture syntheticMascot() {
    constexpr int width = 120;
    constexpr int height = 140;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0);
    const auto inside = [](double x, double y, double cx, double cy, double rx, double ry) {
        const double dx = (x - cx) / rx;
        const double dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            std::uint32_t pixel = 0;
            if (inside(px, py, 60, 70, 58, 68)) {
                pixel = 0xFFF2A65Au; // opaque orange
                if (inside(px, py, 42, 55, 8, 11) || inside(px, py, 78, 55, 8, 11)) {
                    pixel = 0xFF1A1A2Eu;
                }
            }
            pixels[static_cast<std::size_t>(y * width + x)] = pixel;
        }
    }
    return std::make_shared<const Picture>(width, height, std::move(pixels));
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

// Writes the widget as a PNG under "rendered-widgets/" in the working directory (the build
// tree when run by ctest), for people to look at.
inline void writeWidgetPng(const LayoutNode& widget, WidgetFamily family, const std::string& name) {
    const Result<std::string> png = render(widget, widgetRenderOptions(family));
    ASSERT_TRUE(png.has_value()) << name;
    const std::filesystem::path folder = "rendered-widgets";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (name + ".png"), std::ios::binary) << *png;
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
