/*
 * Draws the widget background as stacked layers: gradient, halo, then optionally the mascot. The
 * accent is resolved first, while every length comes from backdropGeometry once the reader
 * supplies a size.
 */
#include "presentation/widget_backdrop.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "presentation/colors.h"

namespace tirelo {

namespace {

// Both gradient stops use the accent itself, the outer one at opacity 0, so the disc fades without
// shifting towards another hue.
View halo(const HaloGeometry& geometry, const Color& accent) {
    return Circle()
        .fill(RadialGradient{
            .gradient = Gradient{{accent.opacity(geometry.centerOpacity), accent.opacity(0)}},
            .center = UnitPoint::center,
            .startRadius = 0,
            .endRadius = geometry.endRadius,
        })
        .frame(FrameSize{.width = geometry.diameter,
                         .height = geometry.diameter,
                         .alignment = Alignment::center})
        .position(geometry.center.x, geometry.center.y);
}

View mascotPicture(const SharedPicture& mascot, double side, Point center) {
    return Image(mascot)
        .resizable()
        .interpolation(Interpolation::high)
        .aspectRatio(ContentMode::fit)
        .frame(FrameSize{.width = side, .height = side, .alignment = Alignment::center})
        .position(center.x, center.y);
}

} // namespace

View WidgetBackdrop::body() const {
    // The accent is computed at every evaluation, before the size is known; the rest waits for
    // the size inside the reader.
    const Color accent = colorFromHex(accentHex);
    // The closure holds its own copies of accent, picture and place instead of `this`, so it does
    // not depend on this backdrop still existing when the size arrives.
    return GeometryReader([accent, picture = mascot, where = place](Size size) {
        const BackdropGeometry g = backdropGeometry(size, where);
        // Order matters: later layers are drawn over earlier ones, so the mascot must come last.
        std::vector<View> layers;
        layers.push_back(GradientView(LinearGradient{
            .gradient = Gradient{{backdropTop(), backdropBottom()}},
            .startPoint = UnitPoint::top,
            .endPoint = UnitPoint::bottom,
        }));
        layers.push_back(halo(g.halo, accent));
        if (g.pictureCenter) {
            layers.push_back(If(picture != nullptr, mascotPicture(picture, g.s, *g.pictureCenter)));
        }
        return ZStack(Alignment::center, std::move(layers));
    });
}

} // namespace tirelo
