#pragma once

// The command-line options of the commands that draw the widgets into a folder (render, watch).

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/drawing/drawing_path.h"

namespace tirelo {

struct FolderDrawingSettings {
    DrawingOptions drawing;
    std::string out = "out";
    std::optional<std::string> dataDir;
    bool verbose = false;
};

// Adds --widget: kind suffixes, checked; `verb` completes its help ("draw", "show").
void addWidgetOption(CLI::App& command, std::vector<std::string>& widgets, const std::string& verb);

// Adds --widget, --scale, --format, --out, --data-dir and --verbose to `command`.
void addDrawingOptions(CLI::App& command, FolderDrawingSettings& settings,
                       const std::string& dataDirHelp, const std::string& verboseHelp);

// Accepts exactly the names of `choices` and gives the chosen value, so that an option's field
// holds the enumerator itself: "later not in {timeline,snapshot,placeholder}" otherwise.
template <class Enum>
CLI::Validator namedChoice(std::vector<std::pair<std::string, Enum>> choices) {
    std::string names;
    for (const auto& [name, value] : choices) {
        names += (names.empty() ? "" : ",") + name;
    }
    return CLI::Validator(
        [choices, names](std::string& text) -> std::string {
            for (const auto& [name, value] : choices) {
                if (text == name) {
                    text = std::to_string(static_cast<int>(value));
                    return {};
                }
            }
            return text + " not in {" + names + "}";
        },
        "");
}

// Adds --scale to `command`.
void addScaleOption(CLI::App& command, int& scale);

// A date as local time, "2026-12-16 17:32:05", for --verbose reports.
std::string localTimeText(std::chrono::system_clock::time_point date);

} // namespace tirelo
