/*
 * Walks a layout tree depth first, writes each shaped line as transparent SVG text, and splices
 * the result into a finished document. One string is passed down the walk and extended in place.
 * Run positions are summed in layout units and turned into points only when written. An empty
 * layer means there is nothing to insert.
 */
#include "svg_text_layer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "font_faces.h"
#include "text_drawing.h"
#include "text_items.h"
#include "toolkit/markup.h"

namespace tirelo {

namespace {

// Points with the precision cairo writes its own coordinates at.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string written(text);
    // The three decimals guarantee a point, which stops this loop before it reaches the integer
    // digits: 100.000 becomes "100." and then "100", while 12.500 becomes "12.5".
    while (written.back() == '0') {
        written.pop_back();
    }
    if (written.back() == '.') {
        written.pop_back();
    }
    // A tiny negative such as -0.0001 prints as "-0.000" and is trimmed to "-0".
    return written == "-0" ? "0" : written;
}

// Character data for XML: markup characters escaped, what draws nothing left out (XML 1.0 does
// not allow U+FFFE and U+FFFF), the other control characters, a tab, as spaces.
std::string escaped(const std::string& text) {
    std::string out = markupEscaped(drawnText(text));
    // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative where char is signed,
    // which would turn them into spaces.
    std::replace_if(
        out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return out;
}

void appendText(std::string& layer, const Rect& frame, const ShapedText& shaped) {
    for (const ShapedText::Line& line : shaped.lines) {
        // Runs are kept left to right as drawn; the text reads in the paragraph's order.
        struct Placed {
            const GlyphRun* run;
            int x;
        };
        std::vector<Placed> placed;
        int x = line.x;
        for (const GlyphRun& run : line.runs) {
            if (!run.text.empty()) {
                placed.push_back({&run, x});
            }
            // A run without text still moves the runs after it.
            x += run.width;
        }
        if (placed.empty()) {
            continue;
        }
        // Each run keeps the x it was drawn at, so runs drawn with starts 5, 0 are written as 0, 5
        // without moving.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.run->start < b.run->start;
        });
        layer += "<text y=\"" + number(frame.y + line.baseline / unitsPerPoint) + "\">";
        for (const Placed& item : placed) {
            layer += "<tspan x=\"" + number(frame.x + item.x / unitsPerPoint) + "\" font-size=\"" +
                     number(item.run->scale / unitsPerPoint) + "\" textLength=\"" +
                     number(item.run->width / unitsPerPoint) +
                     "\" lengthAdjust=\"spacingAndGlyphs\">" + escaped(item.run->text) + "</tspan>";
        }
        layer += "</text>\n";
    }
}

void appendNode(std::string& layer, const LayoutNode& node) {
    if (node.text && !node.text->shown.empty() && node.text->fontSize > 0) {
        // Null when nothing could be shaped; the children are still visited.
        if (const std::shared_ptr<const ShapedText> shaped =
                shapedForDrawing(node.frame, *node.text)) {
            appendText(layer, node.frame, *shaped);
        }
    }
    for (const LayoutNode& child : node.children) {
        appendNode(layer, child);
    }
}

} // namespace

std::string svgTextLayer(const LayoutNode& root) {
    std::string texts;
    appendNode(texts, root);
    if (texts.empty()) {
        return texts;
    }
    return "<g fill=\"rgb(0%, 0%, 0%)\" fill-opacity=\"0\" font-family=\"Inter\" "
           "xml:space=\"preserve\">\n" +
           texts + "</g>\n";
}

std::string withSvgTextLayer(std::string svg, const std::string& layer) {
    // The last closing tag is the root's, even when other svg elements are nested inside.
    const std::size_t end = svg.rfind("</svg>");
    if (end != std::string::npos && !layer.empty()) {
        svg.insert(end, layer);
    }
    return svg;
}

} // namespace tirelo
