#pragma once

// The desktop's vocabulary: the widgets it shows, and the pictures it asks a `WidgetPainter` for
// and paints in their windows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/widget_request.h"
#include "toolkit/geometry.h"

namespace tirelo::desktop {

struct DesktopWidget {
    std::string id;          // names the widget in the positions file, e.g. "budget"
    std::string title;       // the window's title, e.g. "Budget du mois"
    std::string description; // what it shows, for people choosing widgets
    Size size;               // in points
    bool medium = false;     // of the medium family, else the small one
};

struct DrawingRequest {
    WidgetRequest kind = WidgetRequest::timeline;
    int scale = 1;
    // The kind suffixes of the widgets to draw ("budget"), in the order the answer keeps.
    std::vector<std::string> widgets;
    // Which opening of "Edit widgets" asked for these previews (0: the widgets' timelines): the
    // answer goes to that gallery only, and is dropped once it is closed.
    unsigned gallery = 0;
};

// A picture's pixels, premultiplied ARGB32 in rows of `width` without padding, where the
// drawing left them (the mapped answer), which `owner` keeps and nobody writes: the windows draw
// from them without a copy.
struct SharedPixels {
    int width = 0;
    int height = 0;
    const std::uint32_t* data = nullptr;
    std::shared_ptr<const void> owner;
};

// One widget's picture: `size × scale` pixels.
struct DrawnImage {
    std::string id; // the widget's kind suffix
    SharedPixels pixels;
    int scale = 1;
    // Its accessible description: the texts the picture shows, in reading order, as drawn (an
    // ellipsis where a text was cut), taken from the laid-out widget by the drawing process.
    std::vector<std::string> texts;
};

// True when `image` is a whole picture of `widget`: its size in points at the image's own
// scale, every pixel there.
inline bool fits(const DrawnImage& image, const DesktopWidget& widget) {
    const SharedPixels& pixels = image.pixels;
    return image.scale >= 1 && pixels.data != nullptr &&
           pixels.width == static_cast<int>(widget.size.width) * image.scale &&
           pixels.height == static_cast<int>(widget.size.height) * image.scale;
}

// The answer to one drawing request.
struct DrawnSet {
    int scale = 1;
    // One image per requested widget, in the request's order; empty when the drawing failed (the
    // painter has said why), and the windows keep their previous pictures.
    std::vector<DrawnImage> images;
    // When to draw again; nullopt: only on a change.
    std::optional<std::chrono::system_clock::time_point> reload;
    // The snapshot's language as the drawing read it ("en"; empty: none), which the menu and
    // "Edit widgets" follow.
    std::string language;
};

// Draws widgets elsewhere (another process), and answers later.
class WidgetPainter {
  public:
    virtual ~WidgetPainter() = default;
    // Starts drawing what `request` asks for. False when the painter is gone for good.
    virtual bool start(const DrawingRequest& request) = 0;
    // Becomes readable when there is something for finish() to read: the same descriptor for
    // the painter's whole life.
    virtual int descriptor() const = 0;
    // Reads what came on descriptor(): the answer to start() once it came; nullopt while it is
    // still under way (the painter may draw again, or start its process again, before it
    // answers) and when nothing was asked (what came is then discarded). Never throws.
    virtual std::optional<DrawnSet> finish() = 0;
    // Why the painter can draw no more, once it cannot; nullopt while it can.
    virtual std::optional<std::string> gone() const = 0;
};

} // namespace tirelo::desktop
