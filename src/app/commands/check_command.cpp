#include <memory>
#include <string>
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

// Reads and decodes one file. A file that is no snapshot is malformed, its reason saying where
// it goes wrong ("budget.pace: expected a number"); one that cannot be read fails with the
// system's reason.
Result<WidgetData> checkFile(const std::string& file) {
    Result<std::vector<std::byte>> read = readRegularFile(file, maxSnapshotFileBytes);
    if (!read) {
        if (read.code() == Code::tooLarge) {
            // Too large to be a snapshot: the file is rejected like any other invalid one.
            return Failure{Code::malformed, "(root): the input is " + read.reason()};
        }
        return read.error().within("cannot read " + file + ": ");
    }
    DecodeResult decoded = decodeWidgetData(std::span<const std::byte>(*read));
    if (!decoded) {
        return Failure{Code::malformed, decoded.error().path + ": " + decoded.reason()};
    }
    return std::move(decoded).value();
}

// Says why a file failed its check, on `rejections` when it is no snapshot; gives the status.
int reportFailed(const std::string& file, const Failure& failure, std::ostream& rejections,
                 const CommandOutput& io) {
    if (failure.code == Code::malformed) {
        rejections << oneLine(file + ": " + failure.reason) << '\n';
        return exitRejected;
    }
    reportError(io, failure.reason);
    return exitFailure;
}

int runCheck(const CheckSettings& settings, const CommandOutput& io) {
    if (settings.print) {
        if (settings.files.size() != 1) {
            reportError(io, "check --print takes exactly one FILE (see --help)");
            return exitFailure;
        }
        const std::string& file = settings.files.front();
        const Result<WidgetData> checked = checkFile(file);
        if (!checked) {
            return reportFailed(file, checked.error(), io.err, io);
        }
        EncodeResult encoded = encodeWidgetData(*checked);
        if (!encoded) {
            io.err << oneLine(file + ": " + encoded.error().path + ": " + encoded.reason()) << '\n';
            return exitRejected;
        }
        io.out << *encoded << '\n';
        return exitSuccess;
    }

    // Every file is checked; the worst outcome sets the status.
    int status = exitSuccess;
    for (const std::string& file : settings.files) {
        const Result<WidgetData> checked = checkFile(file);
        if (!checked) {
            status = std::max(status, reportFailed(file, checked.error(), io.out, io));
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
