/*
 * Declares the command-line options of the commands that draw widgets and binds each to a field of
 * the caller's settings. CLI11 keeps references to those fields and fills them while it parses, so
 * the settings must outlive the parsing. One list of suffixes serves the help, the check and the
 * error message of --widget, so the three cannot disagree.
 */
#include "app/drawing/drawing_options.h"

#include <algorithm>
#include <ctime>

#include "app/bundle/tirelo_widget_bundle.h"

namespace tirelo {

namespace {

const std::vector<std::string>& widgetSuffixes() {
    static const std::vector<std::string> suffixes{std::string(SafeToSpendWidget::kindSuffix),
                                                   std::string(BudgetWidget::kindSuffix),
                                                   std::string(UpcomingWidget::kindSuffix)};
    return suffixes;
}

std::string widgetChoices() {
    std::string choices;
    for (const std::string& suffix : widgetSuffixes()) {
        choices += (choices.empty() ? "" : ", ") + suffix;
    }
    return choices;
}

} // namespace

void addScaleOption(CLI::App& command, int& scale) {
    command.add_option("--scale", scale, "Device pixels per point: 1, 2 or 3")
        ->check(CLI::IsMember({1, 2, 3}))
        ->type_name("SCALE")
        ->default_str("2");
}

void addWidgetOption(CLI::App& command, std::vector<std::string>& widgets,
                     const std::string& verb) {
    // The comma splits a value before the check, so "budget,x" is tested as "budget" and then "x",
    // and fails on "x". Each --widget takes a single argument, which keeps it from swallowing the
    // words after it.
    command
        .add_option("--widget", widgets,
                    "Kind suffix of a widget to " + verb + ": " + widgetChoices() +
                        " (repeatable; default all)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // For CLI11 an empty result means accepted; any other text is the error shown.
                const auto& suffixes = widgetSuffixes();
                if (std::find(suffixes.begin(), suffixes.end(), value) != suffixes.end()) {
                    return {};
                }
                return "unknown widget '" + value + "' (choose from " + widgetChoices() + ")";
            },
            ""))
        ->type_name("SUFFIX")
        ->delimiter(',')
        ->allow_extra_args(false);
}

void addDrawingOptions(CLI::App& command, FolderDrawingSettings& settings,
                       const std::string& dataDirHelp, const std::string& verboseHelp) {
    addWidgetOption(command, settings.drawing.widgets, "draw");
    addScaleOption(command, settings.drawing.scale);
    command.add_option("--format", settings.drawing.format, "png, svg or pdf")
        ->transform(namedChoice<OutputFormat>(
            {{"png", OutputFormat::png}, {"svg", OutputFormat::svg}, {"pdf", OutputFormat::pdf}}))
        ->type_name("FORMAT")
        ->default_str("png");
    // default_str() only changes what the help shows. Without --out the field keeps its own
    // initializer, "out", which names the same folder.
    command.add_option("--out", settings.out, "Output folder, created if needed")
        ->type_name("DIR")
        ->default_str("./out");
    command.add_option("--data-dir", settings.dataDir, dataDirHelp)->type_name("DIR");
    command.add_flag("--verbose", settings.verbose, verboseHelp);
}

std::string localTimeText(std::chrono::system_clock::time_point date) {
    // Fractions of a second are dropped. The text takes 19 characters for a four-digit year, well
    // within the buffer.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace tirelo
