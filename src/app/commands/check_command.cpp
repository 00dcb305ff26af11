#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/commands/commands.h"
#include "model/widget_data_json.h"
#include "system/regular_file.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

struct CheckSettings {
    std::vector<std::string> files;
    bool print = false;
};

// Reads and decodes one file: the record, or the status to report (the message already given).
std::variant<WidgetData, int> checkFile(const std::string& file, bool print,
                                        const CommandOutput& io) {
    Result<std::vector<std::byte>> read = readRegularFile(file, maxSnapshotFileBytes);
    if (!read) {
        if (read.reason() == tooLargeReason(maxSnapshotFileBytes)) {
            // Too large to be a snapshot: the file is rejected like any other invalid one.
            (print ? io.err : io.out)
                << oneLine(file + ": (root): the input is " + read.reason()) << '\n';
            return int{exitRejected};
        }
        reportError(io, "cannot read " + file + ": " + read.reason());
        return int{exitFailure};
    }
    DecodeResult decoded = decodeWidgetData(std::span<const std::byte>(*read));
    if (const auto* error = std::get_if<DecodeError>(&decoded)) {
        (print ? io.err : io.out) << oneLine(file + ": " + error->path + ": " + error->reason)
                                  << '\n';
        return int{exitRejected};
    }
    return std::move(std::get<WidgetData>(decoded));
}

int runCheck(const CheckSettings& settings, const CommandOutput& io) {
    if (settings.print) {
        if (settings.files.size() != 1) {
            reportError(io, "check --print takes exactly one FILE (see --help)");
            return exitFailure;
        }
        auto checked = checkFile(settings.files.front(), true, io);
        if (const auto* status = std::get_if<int>(&checked)) {
            return *status;
        }
        EncodeResult encoded = encodeWidgetData(std::get<WidgetData>(checked));
        if (const auto* failure = std::get_if<EncodeError>(&encoded)) {
            io.err << oneLine(settings.files.front() + ": " + failure->path + ": " +
                              failure->reason)
                   << '\n';
            return exitRejected;
        }
        io.out << std::get<std::string>(encoded) << '\n';
        return exitSuccess;
    }

    // Every file is checked; the worst outcome sets the status.
    int status = exitSuccess;
    for (const std::string& file : settings.files) {
        auto checked = checkFile(file, false, io);
        if (const auto* failed = std::get_if<int>(&checked)) {
            status = std::max(status, *failed);
        } else {
            io.out << oneLine(file) << ": ok\n";
        }
    }
    io.out << std::flush;
    return status;
}

} // namespace

void addCheckCommand(CLI::App& app, ChosenCommand& chosen) {
    auto settings = std::make_shared<CheckSettings>();
    CLI::App* command = app.add_subcommand(
        "check", "Check snapshot files by the strict rules of the format. Prints \"FILE: ok\" or "
                 "\"FILE: PATH: REASON\" per file; exits 0 when all are valid, 1 when any is "
                 "rejected, 2 when a file cannot be read.");
    command->add_option("FILE", settings->files, "Snapshot files (widget.json)")->required();
    command->add_flag("--print", settings->print,
                      "Print the decoded snapshot as JSON, in the snapshot file's format "
                      "(one FILE only)");
    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runCheck(*settings, io); };
    });
}

} // namespace tirelo
