/*
 * Prints the widget catalogue as text, one block per widget with a line for each supported family.
 * Parsing the command only stores runList in the ChosenCommand; the printing happens when that is
 * run.
 */
#include "app/bundle/tirelo_widget_bundle.h"
#include "app/commands/commands.h"

namespace tirelo {
namespace {

std::string sizeText(WidgetFamily family) {
    const Size size = sizeOf(family);
    // The casts drop any fraction: a width of 158.5 would print as 158.
    return std::to_string(static_cast<int>(size.width)) + "x" +
           std::to_string(static_cast<int>(size.height));
}

int runList(const CommandOutput& io) {
    const WidgetBundle bundle = TireloWidgetBundle{}.body();
    for (const Widget& widget : bundle.widgets()) {
        io.out << widget.kind() << '\n'
               << "  name:        " << widget.displayName() << '\n'
               << "  description: " << widget.description() << '\n';
        for (WidgetFamily family : widget.supportedFamilies()) {
            io.out << "  family:      " << nameOf(family) << " (" << sizeText(family)
                   << " points)\n";
        }
    }
    io.out << std::flush;
    return exitSuccess;
}

} // namespace

void addListCommand(CLI::App& app, ChosenCommand& chosen) {
    CLI::App* command = app.add_subcommand(
        "list", "List the widgets: kind, display name, description, family and size.");
    // Holds `chosen` by reference, so it must outlive the parsing.
    command->callback([&chosen] { chosen.run = runList; });
}

} // namespace tirelo
