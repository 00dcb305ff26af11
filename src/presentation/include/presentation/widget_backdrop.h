#pragma once

#include <optional>
#include <string>

#include "toolkit/geometry.h"
#include "toolkit/picture.h"
#include "toolkit/view.h"

namespace tirelo {

// The background behind every widget: a dark vertical gradient, a soft halo of the accent
// colour and, where a corner is given, the mascot standing in it. Every length derives from the
// size the backdrop is given, so one description serves every widget size.
struct WidgetBackdrop {
    enum class MascotPlace { none, bottomTrailing, bottomLeading };

    std::string accentHex;
    SharedPicture mascot;
    MascotPlace place = MascotPlace::none;

    View body() const;
};

// A disc of the accent colour fading from `centerOpacity` at its centre to nothing at its rim.
struct HaloGeometry {
    Point center;
    double diameter = 0;
    double endRadius = 0;
    double centerOpacity = 0;
};

// Everything the backdrop derives from its size and mascot place, in its own coordinates.
struct BackdropGeometry {
    double m = 0; // the short side
    bool wide = false;
    double s = 0; // mascot side
    double k = 0; // mascot inset from its side edge
    double x = 0; // mascot column
    HaloGeometry halo;
    // The mascot's square frame (side s, centred here); absent with place `none`, where the
    // picture is never shown.
    std::optional<Point> pictureCenter;
};

BackdropGeometry backdropGeometry(Size size, WidgetBackdrop::MascotPlace place);

} // namespace tirelo
