#pragma once

// Draws a content view over its backdrop the way the widget host does: the backdrop fills the
// whole widget, the content gets the rectangle inside the margins, and everything is clipped to
// the rounded widget shape. Also small helpers to search laid-out trees.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/widget_data.h"
#include "platform/host/widget_family.h"
#include "platform/toolkit/layout.h"
#include "platform/toolkit/pango_text.h"
#include "platform/toolkit/render.h"
#include "presentation/widget_backdrop.h"

namespace tirelo::fixture {

// Lays out `content` over `backdrop` at the family's size. The root "widget" node has two
// children: the backdrop at (0, 0) and the content at the margins.
inline LayoutNode composeWidget(const View& content, const WidgetBackdrop& backdrop,
                                WidgetFamily family) {
    const TextMeasurer& measurer = pangoTextMeasurer();
    const Size size = sizeOf(family);
    const double margin = host::contentMargin;
    const Size inner{size.width - 2 * margin, size.height - 2 * margin};

    LayoutNode root;
    root.kind = LayoutKind::widget;
    root.frame = {0, 0, size.width, size.height};
    root.children.push_back(
        layout(backdrop.body(), Proposal{size.width, size.height}, Point{0, 0}, measurer));

    LayoutNode laidOut =
        layout(content, Proposal{inner.width, inner.height}, Point{margin, margin}, measurer);
    // Content that answers larger than its rectangle is centred on it.
    const double dx =
        laidOut.frame.width > inner.width ? (inner.width - laidOut.frame.width) / 2 : 0;
    const double dy =
        laidOut.frame.height > inner.height ? (inner.height - laidOut.frame.height) / 2 : 0;
    if (dx != 0 || dy != 0) {
        translate(laidOut, dx, dy);
    }
    root.children.push_back(std::move(laidOut));
    return root;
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
    RenderOptions options;
    options.size = sizeOf(family);
    options.scale = 2;
    options.format = OutputFormat::png;
    options.clipCornerRadius = host::cornerRadius;
    return options;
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

// Every node of a laid-out tree, depth first, parents before children.
inline void visit(const LayoutNode& node, const std::function<void(const LayoutNode&)>& action) {
    action(node);
    for (const LayoutNode& child : node.children) {
        visit(child, action);
    }
}

inline std::vector<const LayoutNode*> findAll(const LayoutNode& root, LayoutKind kind) {
    std::vector<const LayoutNode*> found;
    visit(root, [&](const LayoutNode& node) {
        if (node.kind == kind) {
            found.push_back(&node);
        }
    });
    return found;
}

// The texts of a tree in drawing order.
inline std::vector<const LayoutNode*> texts(const LayoutNode& root) {
    std::vector<const LayoutNode*> found;
    visit(root, [&](const LayoutNode& node) {
        if (node.text) {
            found.push_back(&node);
        }
    });
    return found;
}

inline std::vector<std::string> textStrings(const LayoutNode& root) {
    std::vector<std::string> strings;
    for (const LayoutNode* node : texts(root)) {
        strings.push_back(node->text->string);
    }
    return strings;
}

// The laid-out text showing exactly `string`; fails the test when there is none.
inline const LayoutNode& textNode(const LayoutNode& root, const std::string& string) {
    for (const LayoutNode* node : texts(root)) {
        if (node->text->string == string) {
            return *node;
        }
    }
    ADD_FAILURE() << "no text \"" << string << "\" in\n" << dumpText(root);
    static const LayoutNode missing{.kind = LayoutKind::emptyView,
                                    .frame = {},
                                    .children = {},
                                    .id = {},
                                    .text = TextDrawing{},
                                    .shape = {},
                                    .image = {}};
    return missing;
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
