#pragma once

#include <CLI/CLI.hpp>

#include "app/commands/commands.h"

namespace tirelo {

// `watch --out DIR`: the host's loop. Draws the widgets' timelines into DIR, then again at the
// earliest reload date and at once when the data files change, until SIGINT or SIGTERM.
void addWatchCommand(CLI::App& app, ChosenCommand& chosen);

// `drawing-service --socket FD`, internal and not listed: the drawing process that the desktop
// host's executable starts (see app/drawing/drawing_service.h).
void addDrawingServiceCommand(CLI::App& app, ChosenCommand& chosen);

} // namespace tirelo
