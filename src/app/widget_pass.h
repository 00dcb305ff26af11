#pragma once

// One round of the host's loop: a timeline request for each chosen widget, drawn and written
// into the output folder, each file replaced atomically.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "platform/host/widget.h"
#include "platform/toolkit/render.h"
#include "timeline/tirelo_provider.h"

namespace tirelo {

struct WidgetPassSettings {
    std::vector<std::string> widgets; // kind suffixes; empty: all
    int scale = 2;
    OutputFormat format = OutputFormat::png;
    std::filesystem::path out;
    bool verbose = false;
};

struct PassOutcome {
    // The earliest reload date the widgets' timelines asked for; nullopt when none asked.
    std::optional<std::chrono::system_clock::time_point> reloadDate;
    // False when a picture could not be drawn or written (already reported in one line).
    bool complete = true;
};

class WidgetPass {
  public:
    WidgetPass(WidgetPassSettings settings, const TireloProvider& provider);

    // Draws and writes every chosen widget. Prints each file written on `io.out`. On the first
    // failure it prints one line on `io.err`, writes nothing more in this pass and leaves the
    // previous pictures in place. Never throws.
    PassOutcome run(const CommandOutput& io) const;

  private:
    WidgetPassSettings settings_;
    WidgetBundle bundle_;
};

// "png", "svg" or "pdf".
std::string extensionOf(OutputFormat format);

} // namespace tirelo
