#include "toolkit/render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include "cairo_handles.h"
#include "shape_fills.h"
#include "shape_paths.h"
#include "svg_text_layer.h"
#include "text_drawing.h"
#include "toolkit/png_encoder.h"

namespace tirelo {

namespace {

// Moves both edges of `frame` along each axis to the nearest device pixel boundary, keeping at
// least one pixel of anything that has a length. The layout's frame stays as it is.
Rect snappedToPixels(cairo_t* cr, const Rect& frame) {
    double left = frame.x;
    double top = frame.y;
    double right = frame.x + frame.width;
    double bottom = frame.y + frame.height;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom)) {
        return frame;
    }
    // cairo's device space leaves out the surface's device scale: pixels are that much finer.
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
    cairo_user_to_device(cr, &left, &top);
    cairo_user_to_device(cr, &right, &bottom);
    left *= scaleX;
    right *= scaleX;
    top *= scaleY;
    bottom *= scaleY;
    const auto snap = [](double& start, double& end) {
        const bool hasLength = end > start;
        start = std::round(start);
        end = std::round(end);
        if (hasLength && end <= start) {
            end = start + 1;
        }
    };
    snap(left, right);
    snap(top, bottom);
    left /= scaleX;
    right /= scaleX;
    top /= scaleY;
    bottom /= scaleY;
    cairo_device_to_user(cr, &left, &top);
    cairo_device_to_user(cr, &right, &bottom);
    return {left, top, right - left, bottom - top};
}

// On a raster, rules, bars and other rectangular shapes get edges on the device pixel grid, so
// that a 1-point rule covers whole device rows instead of smearing over one more row on each
// side. Circles, pictures and texts are drawn exactly where they were laid out, and vector
// outputs have no pixel grid.
bool snapsToPixels(cairo_t* cr, const ShapeDrawing& shape) {
    return shape.kind != ShapeKind::circle &&
           cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
}

void drawShape(cairo_t* cr, const Rect& frame, const ShapeDrawing& shape) {
    cairo_new_path(cr);
    appendShape(cr, snapsToPixels(cr, shape) ? snappedToPixels(cr, frame) : frame, shape);
    // Gradients keep the laid-out geometry.
    if (setFill(cr, frame, shape.fill)) {
        cairo_fill(cr);
    }
    cairo_new_path(cr);
}

cairo_filter_t filterFor(Interpolation interpolation) {
    switch (interpolation) {
    case Interpolation::none:
        return CAIRO_FILTER_NEAREST;
    case Interpolation::low:
        return CAIRO_FILTER_FAST;
    case Interpolation::medium:
    case Interpolation::high:
        return CAIRO_FILTER_GOOD;
    }
    return CAIRO_FILTER_GOOD;
}

// The picture scaled to fit the frame, proportions kept, centred.
void drawImage(cairo_t* cr, const Rect& frame, const ImageDrawing& image) {
    const Picture* picture = image.picture.get();
    if (picture == nullptr || picture->width() == 0 || picture->height() == 0 ||
        !(frame.width > 0) || !(frame.height > 0)) {
        return;
    }
    // cairo only reads a source surface; the picture stays immutable.
    Surface source(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture->pixels())),
        CAIRO_FORMAT_ARGB32, picture->width(), picture->height(), picture->stride()));
    if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    const double scale = std::min(frame.width / picture->width(), frame.height / picture->height());
    const double width = picture->width() * scale;
    const double height = picture->height() * scale;
    const double x = frame.x + (frame.width - width) / 2;
    const double y = frame.y + (frame.height - height) / 2;

    Pattern pattern(cairo_pattern_create_for_surface(source.get()));
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, 1 / scale, 1 / scale);
    cairo_matrix_translate(&matrix, -x, -y);
    cairo_pattern_set_matrix(pattern.get(), &matrix);
    cairo_pattern_set_filter(pattern.get(), filterFor(image.interpolation));
    // GOOD rather than BEST: resampling a 512-pixel picture to a 177-pixel frame costs 0.9 ms
    // with GOOD and 9.4 ms with BEST, with no difference visible at widget size.
    // Edge pixels repeat outward, so the scaled picture's border does not fade into nothing.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern.get());
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

void drawText(cairo_t* cr, const Rect& frame, const TextDrawing& text) {
    const std::shared_ptr<const ShapedText> shaped = shapedForDrawing(frame, text);
    if (shaped == nullptr) {
        return;
    }
    setColor(cr, text.color);
    drawShapedText(cr, frame.x, frame.y, *shaped);
}

void drawNode(cairo_t* cr, const LayoutNode& node) {
    if (node.shape) {
        drawShape(cr, node.frame, *node.shape);
    }
    if (node.image) {
        drawImage(cr, node.frame, *node.image);
    }
    if (node.text && !node.text->shown.empty() && node.text->fontSize > 0) {
        drawText(cr, node.frame, *node.text);
    }
    for (const LayoutNode& child : node.children) {
        drawNode(cr, child);
    }
}

// A box of whole device pixels: left, top, right, bottom.
struct PixelBox {
    double left, top, right, bottom;
};

// The pixels that cutting the raster to the widget's shape can change: the shape covers every
// other pixel whole, and keeping a pixel whole changes nothing. They are the four corners, each
// reaching one pixel past where its outline meets the edges, and the last column and row when
// the widget covers them only in part. The boxes do not overlap. None when the corners take
// (nearly) the whole canvas.
std::vector<PixelBox> pixelsTheCutChanges(cairo_surface_t* surface, const RenderOptions& options) {
    const Rect widget{0, 0, options.size.width, options.size.height};
    const double width = cairo_image_surface_get_width(surface);
    const double height = cairo_image_surface_get_height(surface);
    const double widthCovered = std::floor(widget.width * options.scale);
    const double heightCovered = std::floor(widget.height * options.scale);
    const double reach = std::ceil(roundedCornerExtent(widget, options.clipCornerRadius,
                                                       RoundedCornerStyle::continuous) *
                                   options.scale) +
                         1;
    if (2 * reach > widthCovered || 2 * reach > heightCovered) {
        return {};
    }
    const double right = widthCovered - reach;
    const double bottom = heightCovered - reach;
    std::vector<PixelBox> boxes = {
        {0, 0, reach, reach},
        {right, 0, width, reach},
        {0, bottom, reach, height},
        {right, bottom, width, height},
    };
    if (widthCovered < width) {
        boxes.push_back({widthCovered, reach, width, bottom});
    }
    if (heightCovered < height) {
        boxes.push_back({reach, heightCovered, right, height});
    }
    return boxes;
}

// Cuts the drawn raster to the widget's shape, each pixel kept in proportion to the shape's
// coverage of it. Only the pixels the cut can change are visited, one box at a time: a pass
// over the whole canvas cost more than the rest of a widget's shapes together. Each box is cut
// by the whole shape under a clip of its own, which gives the very pixels of a whole-canvas
// cut (a clip of several boxes at once moves cairo's sampling of the edges).
void cutToShape(cairo_t* cr, cairo_surface_t* surface, const RenderOptions& options) {
    const Rect widget{0, 0, options.size.width, options.size.height};
    const auto cut = [&] {
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_rgb(cr, 0, 0, 0);
        appendRoundedRectangle(cr, widget, options.clipCornerRadius,
                               RoundedCornerStyle::continuous);
        cairo_fill(cr);
    };
    const std::vector<PixelBox> boxes = pixelsTheCutChanges(surface, options);
    if (boxes.empty()) {
        cut();
        return;
    }
    const double scale = options.scale; // the user space is in points
    for (const PixelBox& box : boxes) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, box.left / scale, box.top / scale, (box.right - box.left) / scale,
                        (box.bottom - box.top) / scale);
        cairo_clip(cr);
        cut();
        cairo_restore(cr);
    }
}

// Draws the tree on a surface whose user space is in points.
bool drawTree(cairo_surface_t* surface, const LayoutNode& root, const RenderOptions& options) {
    Context cr(cairo_create(surface));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
    const Rect widget{0, 0, options.size.width, options.size.height};
    const bool raster = cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
    if (options.clipCornerRadius > 0 && raster) {
        // On a raster the tree is drawn whole, then cut to the widget's shape once: clipping each
        // layer by the antialiased corner would let the layers below show through every edge
        // pixel of the ones above (a dark rim around a picture in the corner). The cut is done in
        // place, each pixel kept in proportion to the shape's coverage of it: drawing into a
        // group and filling the shape with it needs a second canvas as large as the picture.
        drawNode(cr.get(), root);
        cutToShape(cr.get(), surface, options);
    } else {
        // Vector outputs keep an exact clip path, which viewers apply once.
        if (options.clipCornerRadius > 0) {
            appendRoundedRectangle(cr.get(), widget, options.clipCornerRadius,
                                   RoundedCornerStyle::continuous);
            cairo_clip(cr.get());
        }
        drawNode(cr.get(), root);
    }
    cairo_surface_flush(surface);
    return cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
}

// Drawing gives up rather than allocate a canvas cairo cannot address.
bool validCanvas(const RenderOptions& options) {
    return std::isfinite(options.size.width) && std::isfinite(options.size.height) &&
           options.size.width > 0 && options.size.height > 0 && options.scale > 0 &&
           options.scale <= 16 && options.size.width * options.scale <= 32767 &&
           options.size.height * options.scale <= 32767;
}

constexpr std::string_view invalidCanvas = "the canvas size or scale is out of range";

Failure cairoFailure(cairo_status_t status) {
    return Failure{std::string("cairo: ") + cairo_status_to_string(status)};
}

int canvasWidth(const RenderOptions& options) {
    return static_cast<int>(std::ceil(options.size.width * options.scale - 1e-9));
}

int canvasHeight(const RenderOptions& options) {
    return static_cast<int>(std::ceil(options.size.height * options.scale - 1e-9));
}

// Draws the tree on an image surface of the canvas's size, made by the caller.
Result<Surface> drawnImage(Surface surface, const LayoutNode& root, const RenderOptions& options) {
    if (const cairo_status_t status = cairo_surface_status(surface.get());
        status != CAIRO_STATUS_SUCCESS) {
        return cairoFailure(status);
    }
    cairo_surface_set_device_scale(surface.get(), options.scale, options.scale);
    if (!drawTree(surface.get(), root, options)) {
        return Failure{"cairo could not draw the tree"};
    }
    return surface;
}

// The image surface at device scale, drawn.
Result<Surface> rasterSurface(const LayoutNode& root, const RenderOptions& options) {
    if (!validCanvas(options)) {
        return Failure{std::string(invalidCanvas)};
    }
    return drawnImage(Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, canvasWidth(options),
                                                         canvasHeight(options))),
                      root, options);
}

// cairo names an SVG's embedded images and surfaces after process-wide counters ("image13",
// "surface9"), so the same drawing would read differently on a second render. Renumbers them
// in order of first appearance.
std::string withStableSurfaceIds(const std::string& svg) {
    std::string out;
    out.reserve(svg.size());
    std::map<std::string, int> numbers;
    std::size_t at = 0;
    while (at < svg.size()) {
        const std::size_t quote = svg.find_first_of("\"#", at);
        if (quote == std::string::npos) {
            break;
        }
        out.append(svg, at, quote + 1 - at);
        at = quote + 1;
        for (std::string_view prefix : {"image", "surface"}) {
            if (svg.compare(at, prefix.size(), prefix) != 0) {
                continue;
            }
            std::size_t end = at + prefix.size();
            while (end < svg.size() && std::isdigit(static_cast<unsigned char>(svg[end]))) {
                ++end;
            }
            if (end == at + prefix.size()) {
                continue;
            }
            const std::string name = svg.substr(at, end - at);
            const auto [entry, added] =
                numbers.try_emplace(name, static_cast<int>(numbers.size()) + 1);
            out += prefix;
            out += std::to_string(entry->second);
            at = end;
            break;
        }
    }
    out.append(svg, at, std::string::npos);
    return out;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

Result<std::string> renderVector(const LayoutNode& root, const RenderOptions& options) {
    if (!validCanvas(options)) {
        return Failure{std::string(invalidCanvas)};
    }
    std::string bytes;
    Surface surface;
    if (options.format == OutputFormat::svg) {
        surface.reset(cairo_svg_surface_create_for_stream(appendToString, &bytes,
                                                          options.size.width, options.size.height));
    } else {
        surface.reset(cairo_pdf_surface_create_for_stream(appendToString, &bytes,
                                                          options.size.width, options.size.height));
        // A fixed date keeps the file the same from run to run.
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE,
                                       "2000-01-01T00:00:00Z");
    }
    if (const cairo_status_t status = cairo_surface_status(surface.get());
        status != CAIRO_STATUS_SUCCESS) {
        return cairoFailure(status);
    }
    if (!drawTree(surface.get(), root, options)) {
        return Failure{"cairo could not draw the tree"};
    }
    cairo_surface_finish(surface.get());
    if (const cairo_status_t status = cairo_surface_status(surface.get());
        status != CAIRO_STATUS_SUCCESS) {
        return cairoFailure(status);
    }
    if (options.format == OutputFormat::svg) {
        return withSvgTextLayer(withStableSurfaceIds(bytes), svgTextLayer(root));
    }
    return bytes;
}

// A text whose font could not be read was not measured: the drawing fails rather than leave it
// out.
Status textsMeasured(const LayoutNode& node) {
    if (node.text && node.text->failure) {
        return *node.text->failure;
    }
    for (const LayoutNode& child : node.children) {
        if (Status measured = textsMeasured(child); !measured) {
            return measured;
        }
    }
    return {};
}

} // namespace

Result<std::string> render(const LayoutNode& root, const RenderOptions& options) {
    if (Status measured = textsMeasured(root); !measured) {
        return measured.error();
    }
    if (options.format != OutputFormat::png) {
        return renderVector(root, options);
    }
    const Result<Surface> drawn = rasterSurface(root, options);
    if (!drawn) {
        return drawn.error();
    }
    const Surface& surface = *drawn;
    Result<std::string> png = encodePng(
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get())),
        cairo_image_surface_get_width(surface.get()), cairo_image_surface_get_height(surface.get()),
        cairo_image_surface_get_stride(surface.get()), widgetPngEncoding);
    if (!png) {
        return Failure{"cannot encode the PNG: " + png.reason()};
    }
    return png;
}

Result<Raster> rasterize(const LayoutNode& root, const RenderOptions& options) {
    if (Status measured = textsMeasured(root); !measured) {
        return measured.error();
    }
    if (!validCanvas(options)) {
        return Failure{std::string(invalidCanvas)};
    }
    // cairo draws straight into the raster's pixels: rows of ARGB32 need no padding, so the
    // raster's rows are the surface's.
    Raster raster;
    raster.width = canvasWidth(options);
    raster.height = canvasHeight(options);
    raster.pixels.resize(static_cast<std::size_t>(raster.width) *
                         static_cast<std::size_t>(raster.height));
    const Result<Surface> drawn =
        drawnImage(Surface(cairo_image_surface_create_for_data(
                       reinterpret_cast<unsigned char*>(raster.pixels.data()), CAIRO_FORMAT_ARGB32,
                       raster.width, raster.height, raster.width * 4)),
                   root, options);
    if (!drawn) {
        return drawn.error();
    }
    return raster;
}

Raster::Rgba Raster::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {0, 0, 0, 0};
    }
    const std::uint32_t pixel =
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
    const int alpha = static_cast<int>(pixel >> 24);
    if (alpha == 0) {
        return {0, 0, 0, 0};
    }
    const auto straight = [alpha](std::uint32_t component) {
        return static_cast<int>((component * 255 + static_cast<std::uint32_t>(alpha) / 2) /
                                static_cast<std::uint32_t>(alpha));
    };
    return {straight((pixel >> 16) & 0xFF), straight((pixel >> 8) & 0xFF), straight(pixel & 0xFF),
            alpha};
}

} // namespace tirelo
