#pragma once

// The confinement of a process that draws the widgets: once the fonts and the time zone are
// loaded, it may read the data folder and the fonts, and write files in its output folder only.

#include <filesystem>

#include "base/result.h"
#include "system/confinement.h"

namespace tirelo {

// Loads, once, what drawing would otherwise open lazily outside the granted folders: Inter's
// faces, ICU's break rules and the local time zone. Call it before confineProcess(). Fails when
// the fonts are missing (fontsAvailable()'s reason): no drawing could get past that.
Status prepareForConfinement();

// Confines a process that draws the widgets from the data files in `dataFolder` into files in
// `out` (which must exist): reading the data folder and the fonts, writing in `out`. Calls
// prepareForConfinement() first, and confines nothing when it fails.
Result<ConfinementResult> confineDrawing(const std::filesystem::path& dataFolder,
                                         const std::filesystem::path& out);

// Confines a drawing child of the drawing service, already prepared, to reading the fonts and
// the data folder it opened as `dataFolder` (-1: none, reading the fonts only), writing nothing.
// The rule is made from the descriptor, so the folder's name is not looked up again.
ConfinementResult confineDrawingChild(int dataFolder);

} // namespace tirelo
