/*
 * Works out where a widget's backdrop puts its halo and picture, scaling from the shorter side so
 * that the proportions hold at any size.
 */
#include <algorithm>

#include "presentation/widget_backdrop.h"

namespace tirelo {

BackdropGeometry backdropGeometry(Size size, WidgetBackdrop::MascotPlace place) {
    const double w = size.width;
    const double h = size.height;
    BackdropGeometry g;
    g.m = std::min(w, h);
    // For 200 by 100, m is 100 and 200 > 140 makes it wide: s is 62, k is 26.04.
    g.wide = w > 1.4 * h;
    g.s = (g.wide ? 0.62 : 0.52) * g.m;
    g.k = (g.wide ? 0.42 : 0.32) * g.s;
    g.x = place == WidgetBackdrop::MascotPlace::bottomLeading ? g.k : w - g.k;

    if (place == WidgetBackdrop::MascotPlace::none) {
        // Larger and fainter, in the bottom-trailing corner.
        g.halo = {
            .center = {w, h}, .diameter = 1.4 * g.m, .endRadius = 0.7 * g.m, .centerOpacity = 0.45};
    } else {
        // Centred on the bottom edge straight below the mascot.
        g.halo = {.center = {g.x, h},
                  .diameter = 1.24 * g.m,
                  .endRadius = 0.62 * g.m,
                  .centerOpacity = 0.7};
        // Assigned only when there is a mascot place.
        g.pictureCenter = Point{g.x, h - 0.14 * g.s};
    }
    return g;
}

} // namespace tirelo
