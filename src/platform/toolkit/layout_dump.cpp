// Dumps of a laid-out tree, for tests and debugging. Lengths are rounded to 0.01 pt, font sizes
// and colour components to 0.001, so that dumps stay readable and stable; a length that is not
// finite is written as the string "inf", "-inf" or "nan" (JSON has no such numbers).

#include <cmath>
#include <cstdio>
#include <string>

#include "text_layout.h"
#include "toolkit/layout.h"

namespace tirelo {

// Turns a finished layout tree into a string in two forms: compact JSON with the details, and an
// indented text with one line per node. dumpJson and dumpText each start an empty string and hand
// it to a recursive writer, appendJson or appendText, which appends a node and then its children
// in their stored order. The small append helpers write only to the end of that string and share
// no other state, so the order of calls is the order of the output. Numbers go through
// appendNumber, which keeps both forms rounded alike. The kind names below appear in both forms,
// so changing one changes the dumps that tests may compare against.
std::string_view kindName(LayoutKind kind) {
    switch (kind) {
    case LayoutKind::widget:
        return "widget";
    case LayoutKind::emptyView:
        return "EmptyView";
    case LayoutKind::text:
        return "Text";
    case LayoutKind::rectangle:
        return "Rectangle";
    case LayoutKind::roundedRectangle:
        return "RoundedRectangle";
    case LayoutKind::capsule:
        return "Capsule";
    case LayoutKind::circle:
        return "Circle";
    case LayoutKind::image:
        return "Image";
    case LayoutKind::spacer:
        return "Spacer";
    case LayoutKind::vstack:
        return "VStack";
    case LayoutKind::hstack:
        return "HStack";
    case LayoutKind::zstack:
        return "ZStack";
    case LayoutKind::group:
        return "Group";
    case LayoutKind::geometryReader:
        return "GeometryReader";
    case LayoutKind::frame:
        return "frame";
    case LayoutKind::padding:
        return "padding";
    case LayoutKind::offset:
        return "offset";
    case LayoutKind::position:
        return "position";
    case LayoutKind::fixedSize:
        return "fixedSize";
    }
    return "View";
}

namespace {

void appendNumber(std::string& out, double value, double step) {
    if (std::isnan(value)) {
        out += "\"nan\"";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "\"inf\"" : "\"-inf\"";
        return;
    }
    double rounded = std::round(value / step) * step;
    // Negative zero compares equal to zero, so this catches it: -0.004 at step 0.01 rounds to -0,
    // which would otherwise print with its sign and differ from a plain 0.
    if (rounded == 0)
        rounded = 0; // no "-0"
    char buffer[64];
    // The step picks the number of decimals, two or three; a step finer than 0.001 would still
    // print only three.
    std::snprintf(buffer, sizeof buffer, step >= 0.01 ? "%.2f" : "%.3f", rounded);
    std::string text = buffer;
    // Trailing zeros say nothing: 11.50 → 11.5, 11.00 → 11.
    text.erase(text.find_last_not_of('0') + 1);
    // Trimming zeros stops at the decimal point, so 100.00 is now "100." and keeps its integer
    // zeros; only the bare point is left to drop.
    if (text.back() == '.')
        text.pop_back();
    out += text;
}

void appendLength(std::string& out, double value) {
    appendNumber(out, value, 0.01);
}
void appendFine(std::string& out, double value) {
    appendNumber(out, value, 0.001);
}

// Writes the quotes as well as the escaped content, so callers add none of their own.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there, compare below 0x20 and be escaped as a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += c; // UTF-8 passes through unchanged
            }
        }
    }
    out += '"';
}

void appendColor(std::string& out, const Color& color) {
    out += '[';
    appendFine(out, color.red);
    out += ',';
    appendFine(out, color.green);
    out += ',';
    appendFine(out, color.blue);
    out += ',';
    appendFine(out, color.alpha);
    out += ']';
}

void appendUnitPoint(std::string& out, UnitPoint point) {
    out += '[';
    appendFine(out, point.x);
    out += ',';
    appendFine(out, point.y);
    out += ']';
}

// A comma precedes each colour but the first, so an empty gradient gives [].
void appendColors(std::string& out, const Gradient& gradient) {
    out += '[';
    for (std::size_t i = 0; i < gradient.colors.size(); ++i) {
        if (i > 0)
            out += ',';
        appendColor(out, gradient.colors[i]);
    }
    out += ']';
}

// The caller has already written the "fill" key, so each branch must append one complete JSON
// value, an object whose single key tells the kind of fill. A new kind of fill needs its own
// branch here and in appendFillText.
void appendFillJson(std::string& out, const ShapeStyle& fill) {
    if (const auto* color = std::get_if<Color>(&fill)) {
        out += "{\"color\":";
        appendColor(out, *color);
        out += '}';
    } else if (const auto* linear = std::get_if<LinearGradient>(&fill)) {
        out += "{\"linearGradient\":{\"colors\":";
        appendColors(out, linear->gradient);
        out += ",\"start\":";
        appendUnitPoint(out, linear->startPoint);
        out += ",\"end\":";
        appendUnitPoint(out, linear->endPoint);
        out += "}}";
    } else if (const auto* radial = std::get_if<RadialGradient>(&fill)) {
        out += "{\"radialGradient\":{\"colors\":";
        appendColors(out, radial->gradient);
        out += ",\"center\":";
        appendUnitPoint(out, radial->center);
        out += ",\"startRadius\":";
        appendLength(out, radial->startRadius);
        out += ",\"endRadius\":";
        appendLength(out, radial->endRadius);
        out += "}}";
    }
}

const char* interpolationName(Interpolation interpolation) {
    switch (interpolation) {
    case Interpolation::none:
        return "none";
    case Interpolation::low:
        return "low";
    case Interpolation::medium:
        return "medium";
    case Interpolation::high:
        return "high";
    }
    // Reached only by a value outside the enumerators; it gives the same name as ImageNode's
    // default.
    return "medium";
}

// Writes one object and recurses for the children. Kind, frame and children are written for every
// node, while id, text, shape and image keys appear only when the node has them, so a reader must
// take a missing key as "none".
void appendJson(std::string& out, const LayoutNode& node) {
    out += "{\"kind\":";
    appendJsonString(out, kindName(node.kind));
    out += ",\"frame\":[";
    appendLength(out, node.frame.x);
    out += ',';
    appendLength(out, node.frame.y);
    out += ',';
    appendLength(out, node.frame.width);
    out += ',';
    appendLength(out, node.frame.height);
    out += ']';
    if (node.id) {
        out += ",\"id\":";
        appendJsonString(out, *node.id);
    }
    if (node.text) {
        const TextDrawing& text = *node.text;
        out += ",\"text\":";
        appendJsonString(out, text.string);
        out += ",\"shown\":";
        appendJsonString(out, text.shown);
        out += ",\"fontSize\":";
        appendFine(out, text.fontSize);
        out += ",\"weight\":";
        out += std::to_string(static_cast<int>(text.weight));
        // Written only when set: absence means false.
        if (text.monospacedDigit)
            out += ",\"monospacedDigit\":true";
        out += ",\"color\":";
        appendColor(out, text.color);
        // Without shaped lines, as with a fake measurer, there are no faces to ask for, and both
        // "faces" and "missing" are left out.
        if (text.shaped != nullptr) {
            const TextFaces faces = facesOf(*text.shaped);
            out += ",\"faces\":[";
            for (std::size_t i = 0; i < faces.files.size(); ++i) {
                out += i > 0 ? "," : "";
                appendJsonString(out, faces.files[i]);
            }
            out += "],\"missing\":" + std::to_string(faces.missing);
        }
    }
    if (node.shape) {
        if (node.shape->kind == ShapeKind::roundedRectangle) {
            out += ",\"cornerRadius\":";
            appendLength(out, node.shape->cornerRadius);
        }
        out += ",\"fill\":";
        appendFillJson(out, node.shape->fill);
    }
    if (node.image) {
        out += ",\"image\":{";
        // Only the bitmap's dimensions are written, so two pictures of equal size dump alike. The
        // comma after the pair belongs to this branch: without a picture the object starts
        // directly with "interpolation".
        if (node.image->picture) {
            out += "\"pixels\":[" + std::to_string(node.image->picture->width()) + ',' +
                   std::to_string(node.image->picture->height()) + "],";
        }
        out += "\"interpolation\":\"";
        out += interpolationName(node.image->interpolation);
        out += "\"}";
    }
    // A leaf still gets an empty array, so the key can be read without a check.
    out += ",\"children\":[";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJson(out, node.children[i]);
    }
    out += "]}";
}

// Shorter than the JSON form: a linear gradient's end points and a radial one's centre and start
// radius are left out, so a change in those shows only in dumpJson.
void appendFillText(std::string& out, const ShapeStyle& fill) {
    if (const auto* color = std::get_if<Color>(&fill)) {
        out += " fill ";
        appendColor(out, *color);
    } else if (const auto* linear = std::get_if<LinearGradient>(&fill)) {
        out += " linear ";
        appendColors(out, linear->gradient);
    } else if (const auto* radial = std::get_if<RadialGradient>(&fill)) {
        out += " radial ";
        appendColors(out, radial->gradient);
        out += " r ";
        appendLength(out, radial->endRadius);
    }
}

// Indents by two spaces per level, so a spacer directly under the root could read "  Spacer [0,
// 12.5, 80, 4]". Image details, font faces and corner radii are left to the JSON form.
void appendText(std::string& out, const LayoutNode& node, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += kindName(node.kind);
    out += " [";
    appendLength(out, node.frame.x);
    out += ", ";
    appendLength(out, node.frame.y);
    out += ", ";
    appendLength(out, node.frame.width);
    out += ", ";
    appendLength(out, node.frame.height);
    out += ']';
    if (node.id) {
        out += " #";
        out += *node.id;
    }
    if (node.text) {
        const TextDrawing& text = *node.text;
        out += ' ';
        // Quoting with JSON escapes keeps a text that holds a newline on its node's single line;
        // the id above is written as it is.
        appendJsonString(out, text.string);
        // Printed only when it differs, for instance when the text was cut with an ellipsis; the
        // JSON form writes both strings regardless.
        if (text.shown != text.string) {
            out += " shown ";
            appendJsonString(out, text.shown);
        }
        out += ' ';
        appendFine(out, text.fontSize);
        out += "pt w" + std::to_string(static_cast<int>(text.weight));
        if (text.monospacedDigit)
            out += " tnum";
        out += " color ";
        appendColor(out, text.color);
    }
    if (node.shape)
        appendFillText(out, node.shape->fill);
    out += '\n';
    for (const LayoutNode& child : node.children)
        appendText(out, child, depth + 1);
}

} // namespace

// The result is one line without a final newline.
std::string dumpJson(const LayoutNode& root) {
    std::string out;
    appendJson(out, root);
    return out;
}

// The root starts at depth 0, without indentation, and each node's line ends with a newline, the
// last one included.
std::string dumpText(const LayoutNode& root) {
    std::string out;
    appendText(out, root, 0);
    return out;
}

} // namespace tirelo
