#pragma once

#include "toolkit/picture.h"

namespace tirelo {

// A simple mascot drawn in code, for previews when no mascot file is at hand: a round figure
// with two eyes, `side` pixels square, with smooth edges on a transparent ground.
SharedPicture standInMascot(int side = 160);

} // namespace tirelo
