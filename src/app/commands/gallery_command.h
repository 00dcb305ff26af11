#pragma once

#include <CLI/CLI.hpp>

#include "app/commands/commands.h"

namespace tirelo {

// `gallery --out DIR`: every widget in the states a designer reviews, as PNGs, and an
// index.html that shows them side by side with captions.
void addGalleryCommand(CLI::App& app, ChosenCommand& chosen);

} // namespace tirelo
