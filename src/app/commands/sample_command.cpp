/*
 * Prints the built-in sample as JSON for the `sample` command, encoding it in full before anything
 * is written to the output.
 */
#include <memory>
#include <variant>

#include "app/commands/commands.h"
#include "model/widget_data_json.h"

namespace tirelo {

void addSampleCommand(CLI::App& app, ChosenCommand& chosen) {
    CLI::App* command = app.add_subcommand(
        "sample", "Print the built-in sample snapshot as JSON, in the snapshot file's format.");
    command->callback([&chosen] {
        chosen.run = [](const CommandOutput& io) {
            EncodeResult encoded = encodeWidgetData(WidgetData::sample());
            if (!encoded) {
                reportError(io, "cannot write the sample: " + encoded.error().path + ": " +
                                    encoded.reason());
                // Both returns spell out int because the lambda declares no return type, so its
                // returns must all deduce the same one.
                return int{exitFailure};
            }
            io.out << *encoded << '\n';
            return int{exitSuccess};
        };
    });
}

} // namespace tirelo
