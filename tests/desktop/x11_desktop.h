#pragma once

// The desktop tests' X11 side: one Xvfb with openbox (and no compositor) for a whole test suite,
// and what a test reads of it: the program's windows, their own pixels and shapes, the screen,
// and a drag with xdotool.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop_program.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace tirelo::testing {

struct X11Window {
    std::string id;
    std::string title;
    int width = 0, height = 0; // device pixels
    int x = 0, y = 0;          // on the root window, device pixels
};

class X11Desktop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (X11Server::available() && installed("xdotool")) {
            server_ = new X11Server();
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_ == nullptr) {
            GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
        }
    }

    Environment environment(int scale = 2) const {
        return {{"DISPLAY", server_->display()},
                {"GDK_SCALE", std::to_string(scale)},
                {"GDK_BACKEND", "x11"},
                {"WAYLAND_DISPLAY", ""}};
    }
    std::string x11(const std::string& command) const {
        return outputOf("DISPLAY=" + server_->display() + " " + command + " 2>/dev/null");
    }

    // The program's windows, by title: the widgets and the gallery (not the menus, which are
    // titled after the program and stay, unmapped, once closed).
    std::map<std::string, X11Window> windows() const {
        static const std::regex line(
            R"re((0x[0-9a-f]+) "([^"]*)": \("tirelo-widgets" "tirelo-widgets"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
        std::map<std::string, X11Window> found;
        const std::string tree = x11("xwininfo -root -tree");
        for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
            const std::smatch& m = *it;
            if (m[2] != "tirelo-widgets") {
                found[m[2]] = {
                    m[1], m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])};
            }
        }
        return found;
    }

    // The window's own pixels (`id`, "0x..."), premultiplied ARGB32 with its alpha for a 32-bit
    // window; opaque ones for a 24-bit window, or whatever the depth with `opaque`.
    std::shared_ptr<const Picture> windowPixels(const std::string& id, bool opaque = false) const {
        Display* display = XOpenDisplay(server_->display().c_str());
        if (display == nullptr) {
            return nullptr;
        }
        const auto window = static_cast<Window>(std::stoul(id, nullptr, 16));
        XWindowAttributes attributes{};
        std::shared_ptr<const Picture> picture;
        if (XGetWindowAttributes(display, window, &attributes) != 0) {
            picture = pixels(display, window, 0, 0, attributes.width, attributes.height,
                             opaque || attributes.depth != 32);
        }
        XCloseDisplay(display);
        return picture;
    }

    // The screen's pixels, as the X server shows them, opaque.
    std::shared_ptr<const Picture> screenPixels() const {
        Display* display = XOpenDisplay(server_->display().c_str());
        if (display == nullptr) {
            return nullptr;
        }
        auto picture = pixels(display, DefaultRootWindow(display), 0, 0,
                              DisplayWidth(display, DefaultScreen(display)),
                              DisplayHeight(display, DefaultScreen(display)), true);
        XCloseDisplay(display);
        return picture;
    }

    // The window's bounding shape: for each row of device pixels, its first and last pixel
    // inside (rows left out are missing).
    std::map<int, std::pair<int, int>> shapeRows(const std::string& id) const {
        std::map<int, std::pair<int, int>> rows;
        Display* display = XOpenDisplay(server_->display().c_str());
        if (display == nullptr) {
            return rows;
        }
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles =
            XShapeGetRectangles(display, static_cast<Window>(std::stoul(id, nullptr, 16)),
                                ShapeBounding, &count, &ordering);
        for (int i = 0; i < count; ++i) {
            const XRectangle& r = rectangles[i];
            for (int y = r.y; y < r.y + r.height; ++y) {
                auto [row, added] = rows.try_emplace(y, r.x, r.x + r.width - 1);
                row->second.first = std::min(row->second.first, static_cast<int>(r.x));
                row->second.second = std::max(row->second.second, r.x + r.width - 1);
            }
        }
        XFree(rectangles);
        XCloseDisplay(display);
        return rows;
    }

    // Drags with the primary button from (x, y) by (dx, dy) device pixels, in two moves.
    void drag(int x, int y, int dx, int dy) const {
        auto at = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
        x11("xdotool mousemove " + at(x, y) + " mousedown 1 mousemove " +
            at(x + dx / 3, y + dy / 3) + " sleep 0.1 mousemove " + at(x + dx, y + dy) +
            " sleep 0.1 mouseup 1");
    }

    // The three widgets are shown, each drawn at `scale`.
    bool allShown(const DesktopProgram& program, int scale = 2) const {
        return program.picturesOnScreen(scale) >= 3 && windows().size() == 3;
    }

    static inline X11Server* server_ = nullptr;

  private:
    static std::shared_ptr<const Picture> pixels(Display* display, Drawable drawable, int x, int y,
                                                 int width, int height, bool opaque) {
        XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return nullptr;
        }
        std::vector<std::uint32_t> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < image->height; ++row) {
            for (int column = 0; column < image->width; ++column) {
                const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, column, row));
                pixels.push_back(opaque ? pixel | 0xff000000u : pixel);
            }
        }
        auto picture =
            std::make_shared<const Picture>(image->width, image->height, std::move(pixels));
        XDestroyImage(image);
        return picture;
    }
};

} // namespace tirelo::testing
