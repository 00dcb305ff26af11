// The desktop host under headless sway: layer-shell surfaces on the BOTTOM layer, redrawn when
// the output's scale changes.

#include <gtest/gtest.h>

#include "desktop/desktop_program.h"

namespace tirelo::testing {
namespace {

TEST(SwayDesktop, WidgetsOnTheBottomLayerRedrawnAtTheNewScale) {
    if (!SwayServer::available()) {
        GTEST_SKIP() << "sway or grim is not installed";
    }
    TempFolder folder;
    const SwayServer sway(folder.path() / "sway");
    DesktopProgram program(folder);
    program.start({{"WAYLAND_DISPLAY", sway.socket()},
                   {"XDG_RUNTIME_DIR", sway.runtimeFolder().string()},
                   {"GDK_BACKEND", "wayland"},
                   {"DISPLAY", ""},
                   // The protocol log shows the layer each surface asked for.
                   {"WAYLAND_DEBUG", "1"}});
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(1) >= 3; })) << program.errors();
    // zwlr_layer_shell_v1.get_layer_surface(surface, output, layer, namespace): layer 1 is BOTTOM.
    const std::string log = program.errors();
    std::size_t bottom = 0;
    for (std::size_t at = log.find(", 1, \"tirelo-widgets\")"); at != std::string::npos;
         at = log.find(", 1, \"tirelo-widgets\")", at + 1)) {
        ++bottom;
    }
    EXPECT_EQ(bottom, 3u);

    struct Expected {
        const char* suffix;
        int x, y; // points from the output's top-left corner
    };
    // At scale 1 the output is 1280 × 800 points; at scale 2, 640 × 400.
    const Expected atScale1[] = {
        {"reste-a-vivre", 892, 24}, {"budget", 1086, 24}, {"a-venir", 892, 218}};
    const Expected atScale2[] = {
        {"reste-a-vivre", 252, 24}, {"budget", 446, 24}, {"a-venir", 252, 218}};
    auto showsWidgets = [&](const auto& expected, int scale) {
        const auto shot = sway.screenshot(folder / ("shot" + std::to_string(scale) + ".png"));
        if (!shot) {
            return false;
        }
        for (const Expected& e : expected) {
            const auto rendered = program.rendered(e.suffix, scale);
            if (!rendered || differingPixels(*shot, e.x * scale, e.y * scale, *rendered) != 0) {
                return false;
            }
        }
        return shot->pixel(10, 10) == SwayServer::background;
    };
    EXPECT_TRUE(waitUntil([&] { return showsWidgets(atScale1, 1); }, std::chrono::seconds(5)));

    ASSERT_TRUE(sway.message("output HEADLESS-1 scale 2"));
    ASSERT_TRUE(waitUntil([&] { return program.picturesOnScreen(2) >= 3; })) << program.errors();
    EXPECT_TRUE(waitUntil([&] { return showsWidgets(atScale2, 2); }, std::chrono::seconds(5)));

    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().exitWithin(std::chrono::seconds(1)), 0);
}

} // namespace
} // namespace tirelo::testing
