// X11 without a compositor, where the desktop publishes its background on the root window: the
// widgets' translucent edges are painted over it, wherever the window goes and whatever the
// background becomes, and a background that vanishes leaves the shaped window instead.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <functional>

#include "desktop/x11_desktop.h"

#include <X11/Xatom.h>

namespace tirelo::testing {
namespace {

// What a wallpaper setter does: a pixmap of the screen's size, painted by `colour` (0xRRGGBB
// at each root pixel), set as the root window's background and named by its property. The
// pixmap lives as long as this connection.
class PublishedBackground {
  public:
    explicit PublishedBackground(const std::string& display)
        : display_(XOpenDisplay(display.c_str())) {}
    ~PublishedBackground() {
        if (display_ == nullptr) {
            return;
        }
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            XDeleteProperty(display_, root(), XInternAtom(display_, name, False));
        }
        XSetWindowBackground(display_, root(), 0);
        XClearWindow(display_, root());
        freePixmap();
        XCloseDisplay(display_);
    }
    PublishedBackground(const PublishedBackground&) = delete;
    PublishedBackground& operator=(const PublishedBackground&) = delete;

    bool connected() const { return display_ != nullptr; }

    void publish(const std::function<std::uint32_t(int, int)>& colour,
                 const char* property = "_XROOTPMAP_ID") {
        const int screen = DefaultScreen(display_);
        const int width = DisplayWidth(display_, screen);
        const int height = DisplayHeight(display_, screen);
        const Pixmap pixmap = XCreatePixmap(display_, root(), static_cast<unsigned>(width),
                                            static_cast<unsigned>(height),
                                            static_cast<unsigned>(DefaultDepth(display_, screen)));
        XImage* image =
            XCreateImage(display_, DefaultVisual(display_, screen),
                         static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        image->data = static_cast<char*>(std::malloc(
            static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height)));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                XPutPixel(image, x, y, colour(x, y));
            }
        }
        GC gc = XCreateGC(display_, pixmap, 0, nullptr);
        XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XFreeGC(display_, gc);
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(display_, root(), pixmap);
        XClearWindow(display_, root());
        name(pixmap, property);
        freePixmap();
        pixmap_ = pixmap;
        property_ = property;
    }

    void forget(const char* property) {
        XDeleteProperty(display_, root(), XInternAtom(display_, property, False));
        XSync(display_, False);
    }

    // Frees the pixmap the property still names, then touches the property: a setter that went
    // away and took its pixmap along.
    void freePixmapButKeepItsName() {
        const Pixmap gone = pixmap_;
        freePixmap();
        name(gone, property_);
    }

  private:
    Window root() const { return DefaultRootWindow(display_); }

    void name(Pixmap pixmap, const char* property) {
        const unsigned long id = pixmap;
        XChangeProperty(display_, root(), XInternAtom(display_, property, False), XA_PIXMAP, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
        XSync(display_, False);
    }

    void freePixmap() {
        if (pixmap_ != None) {
            XFreePixmap(display_, pixmap_);
            XSync(display_, False);
            pixmap_ = None;
        }
    }

    Display* display_;
    Pixmap pixmap_ = None;
    const char* property_ = nullptr;
};

// Backgrounds that tell every root pixel apart from its neighbours: the last one, a grainy
// gradient, is also the README's picture's.
std::uint32_t stripes(int x, int y) {
    return static_cast<std::uint32_t>((x * 7) % 256) << 16 |
           static_cast<std::uint32_t>((y * 5) % 256) << 8 | 0x40;
}
std::uint32_t checks(int x, int y) {
    return ((x / 3 + y / 3) % 2 == 0) ? 0x20e060u : static_cast<std::uint32_t>(0xa01000 + x % 256);
}
std::uint32_t grainyGradient(int x, int y) {
    // A grain that repeats, so the picture stays small, and that changes from one pixel to the
    // next across and down by more than rounding does.
    const int grain = (x + 2 * y) % 5 * 4;
    return static_cast<std::uint32_t>(40 + x * 90 / 1280 + grain) << 16 |
           static_cast<std::uint32_t>(90 + y * 70 / 800 + grain) << 8 |
           static_cast<std::uint32_t>(150 + (x + y) * 70 / 2080 + grain);
}

// The pixels of the window at (x, y) on `screen` that are not `widget` drawn over `background`
// (premultiplied OVER, within rounding).
int notBlended(const Picture& screen, int x, int y, const Picture& widget,
               const std::function<std::uint32_t(int, int)>& background) {
    int wrong = 0;
    for (int row = 0; row < widget.height(); ++row) {
        for (int column = 0; column < widget.width(); ++column) {
            const std::uint32_t source = widget.pixel(column, row);
            const std::uint32_t below = background(x + column, y + row);
            const std::uint32_t shown = screen.pixel(x + column, y + row);
            const std::uint32_t alpha = source >> 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const int want = static_cast<int>(((source >> shift) & 0xff) +
                                                  ((below >> shift) & 0xff) * (255 - alpha) / 255);
                const int got = static_cast<int>((shown >> shift) & 0xff);
                if (std::abs(want - got) > 3) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    return wrong;
}

class X11Background : public X11Desktop {
  protected:
    void SetUp() override {
        X11Desktop::SetUp();
        if (!IsSkipped()) {
            wallpaper_ = std::make_unique<PublishedBackground>(server_->display());
            ASSERT_TRUE(wallpaper_->connected());
        }
    }
    // The root window as it was: no background published.
    void TearDown() override { wallpaper_.reset(); }

    // The budget widget's window, shown at `scale`.
    X11Window budgetShown(const DesktopProgram& program, int scale) const {
        EXPECT_TRUE(waitUntil([&] {
            return program.picturesOnScreen(scale) >= 1 && windows().contains("Budget du mois");
        })) << program.errors();
        return windows()["Budget du mois"];
    }

    // Whether the screen shows `widget` over `background` at the place of the window titled
    // `title`.
    bool blendedOnScreen(const std::shared_ptr<const Picture>& widget,
                         const std::function<std::uint32_t(int, int)>& background,
                         const std::string& title = "Budget du mois") const {
        const X11Window window = windows()[title];
        const auto screen = screenPixels();
        return screen && window.width == widget->width() &&
               notBlended(*screen, window.x, window.y, *widget, background) == 0;
    }

    // Whether the window is shaped: its top row starts after the rounded corner.
    bool shaped(const std::string& id) const {
        const auto rows = shapeRows(id);
        return rows.contains(0) && rows.at(0).first > 0;
    }

    std::unique_ptr<PublishedBackground> wallpaper_;
    TempFolder folder_;
    DesktopProgram program_{folder_};
};

TEST_F(X11Background, CornersArePaintedOverThePublishedBackgroundWhereverItGoes) {
    wallpaper_->publish(stripes);
    program_.start(environment(2), {"--widget", "budget"});
    const X11Window window = budgetShown(program_, 2);
    const auto widget = program_.rendered("budget", 2);
    ASSERT_TRUE(widget);
    int translucent = 0;
    for (int x = 0; x < widget->width(); ++x) {
        const std::uint32_t alpha = widget->pixel(x, 8) >> 24;
        translucent += alpha > 0 && alpha < 255 ? 1 : 0;
    }
    ASSERT_GT(translucent, 0) << "the rounded corner's edge blends";

    EXPECT_TRUE(waitUntil([&] { return blendedOnScreen(widget, stripes); }));
    EXPECT_FALSE(shaped(window.id));

    // Dragged elsewhere: what lies under its new place.
    drag(window.x + 100, window.y + 100, -500, 160);
    EXPECT_TRUE(waitUntil([&] { return windows()["Budget du mois"].x == window.x - 500; }));
    EXPECT_TRUE(waitUntil([&] { return blendedOnScreen(widget, stripes); }));

    // A new background, named by the older property as some setters do.
    wallpaper_->forget("_XROOTPMAP_ID");
    wallpaper_->publish(checks, "ESETROOT_PMAP_ID");
    EXPECT_TRUE(waitUntil([&] { return blendedOnScreen(widget, checks); }));

    // The pixmap is gone: the shape again, with no X error on the error stream.
    wallpaper_->freePixmapButKeepItsName();
    EXPECT_TRUE(waitUntil([&] { return shaped(window.id); }));
    wallpaper_->publish(stripes);
    EXPECT_TRUE(waitUntil([&] { return !shaped(window.id) && blendedOnScreen(widget, stripes); }));

    program_.process().signal(SIGTERM);
    EXPECT_EQ(program_.process().exitWithin(std::chrono::seconds(1)), 0);
    for (const char* foreign : {"Gdk", "X Window System error", "Bad", "CRITICAL", "WARNING"}) {
        EXPECT_EQ(program_.errors().find(foreign), std::string::npos) << program_.errors();
    }
}

TEST_F(X11Background, EveryWidgetBlendsInDevicePixelsAtEveryScale) {
    wallpaper_->publish(grainyGradient);
    struct Widget {
        const char* title;
        const char* suffix;
    };
    const std::vector<Widget> all = {
        {"Reste à vivre", "reste-a-vivre"}, {"Budget du mois", "budget"}, {"À venir", "a-venir"}};
    struct Case {
        int scale;
        std::vector<Widget> widgets;
    };
    // At 3× the three overlap on the screen's 426 × 266 points: one is enough.
    const Case cases[] = {{1, all}, {2, all}, {3, {all[1]}}};
    for (const Case& c : cases) {
        const int scale = c.scale;
        SCOPED_TRACE(scale);
        std::vector<std::string> options;
        for (const Widget& widget : c.widgets) {
            options.insert(options.end(), {"--widget", widget.suffix});
        }
        program_.start(environment(scale), options);
        ASSERT_TRUE(waitUntil([&] {
            return program_.picturesOnScreen(scale) >= static_cast<int>(c.widgets.size()) &&
                   windows().size() == c.widgets.size();
        })) << program_.errors();
        for (const auto& [title, suffix] : c.widgets) {
            SCOPED_TRACE(title);
            const auto widget = program_.rendered(suffix, scale);
            ASSERT_TRUE(widget);
            EXPECT_TRUE(waitUntil([&] { return blendedOnScreen(widget, grainyGradient, title); }))
                << program_.errors();
        }
        // The README's picture of the widgets over a wallpaper: the right 800 × 800 pixels at
        // 2×, as the picture of sway.
        if (const auto screen = screenPixels(); screen && scale == 2) {
            writeReadmePicture(*screen, screen->width() - 800, 0, 800, 800, "desktop-x11.png");
        }
        program_.process().signal(SIGTERM);
        EXPECT_EQ(program_.process().exitWithin(std::chrono::seconds(1)), 0);
        EXPECT_TRUE(waitUntil([&] { return windows().empty(); }));
    }
}

} // namespace
} // namespace tirelo::testing
