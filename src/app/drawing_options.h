#pragma once

// The options shared by the commands that draw the widgets into a folder (render, watch).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/toolkit/render.h"

namespace tirelo {

struct DrawingOptions {
    std::vector<std::string> widgets; // kind suffixes; empty: all
    int scale = 2;
    std::string format = "png";
    std::string out = "out";
    std::optional<std::string> dataDir;
    bool verbose = false;

    OutputFormat outputFormat() const;
};

// Adds --widget: kind suffixes, checked; `verb` completes its help ("draw", "show").
void addWidgetOption(CLI::App& command, std::vector<std::string>& widgets, const std::string& verb);

// Adds --widget, --scale, --format, --out, --data-dir and --verbose to `command`.
void addDrawingOptions(CLI::App& command, DrawingOptions& options, const std::string& dataDirHelp,
                       const std::string& verboseHelp);

// A date as local time, "2026-12-16 17:32:05", for --verbose reports.
std::string localTimeText(std::chrono::system_clock::time_point date);

} // namespace tirelo
