/*
 * Draws the widgets once into a folder, then ends with a status. Parsing fills a shared
 * RenderSettings and stores a call to runRender, which does the work in a fixed order: check the
 * data folder, make the output folder, confine the process, then draw. The folders come first
 * because confinement is given both paths and narrows what can be opened afterwards.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/commands/commands.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/drawing_options.h"
#include "app/drawing/picture_folder.h"
#include "system/atomic_file.h"

namespace tirelo {
namespace {

struct RenderSettings : FolderDrawingSettings {
    bool dumpLayout = false;
};

// The data folder the user named must be a folder we can look into; otherwise every widget
// would silently show its empty state.
Status readableFolder(const std::string& folder) {
    // stat follows symbolic links, so a link to a folder is accepted. errno is turned into text at
    // once, before another call can change it.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return Failure{std::strerror(errno)};
    }
    if (!S_ISDIR(status.st_mode)) {
        return Failure{"not a folder"};
    }
    // On a folder, R_OK allows listing its names and X_OK allows reaching the files inside; both
    // are asked for.
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        return Failure{std::strerror(errno)};
    }
    return {};
}

void describeDataFolder(const DataFolder& folder, const CommandOutput& io) {
    io.err << "data folder: " << oneLine(folder.folder().string()) << '\n';
    // The loaded snapshot and mascot serve only as a yes or no here and are then dropped.
    io.err << "  " << snapshotFileName << ": "
           << (loadWidgetData(folder) ? "read" : "absent (missing, unreadable or invalid)") << '\n';
    io.err << "  " << mascotFileName << ": " << (loadMascot(folder) ? "read" : "absent") << '\n';
}

int runRender(const RenderSettings& settings, const CommandOutput& io) {
    DataFolder folder;
    // Only a folder named by the user is checked. Without one, the default DataFolder is used as
    // it is, so a home folder that does not exist yet is no error at this point.
    if (settings.dataDir) {
        if (Status readable = readableFolder(*settings.dataDir); !readable) {
            reportError(io,
                        "cannot read data folder " + *settings.dataDir + ": " + readable.reason());
            return exitFailure;
        }
        folder = DataFolder::at(*settings.dataDir);
    }
    const std::filesystem::path out(settings.out);
    if (Status prepared = prepareOutputFolder(out); !prepared) {
        reportError(io, "cannot create output folder " + out.string() + ": " + prepared.reason());
        return exitFailure;
    }
    // From here on the process may read only the data folder and the fonts, and write only in
    // the output folder.
    const Result<ConfinementResult> confinement = confineDrawing(folder.folder(), out);
    if (!confinement) {
        reportError(io, confinement.reason());
        return exitFailure;
    }
    if (settings.verbose) {
        io.err << confinement->describe() << '\n';
        // Runs after confinement, so "read" or "absent" tells what this process can load under the
        // rules now in force.
        describeDataFolder(folder, io);
    }

    // The provider and drawWidgets share this clock, so entry dates and the drawing take their
    // time from one source.
    const HostClock clock = [] { return std::chrono::system_clock::now(); };
    const TireloProvider provider(folder, clock);
    PictureFolder pictures(
        {out, settings.drawing.format, "", settings.dumpLayout, settings.verbose}, io);
    const Result<DrawingReport> drawn = drawWidgets(TireloWidgetBundle{}.body(provider).widgets(),
                                                    settings.drawing, pictures, clock);
    // A failed Result means there is no report at all, so the run stops here. Trouble with a
    // single widget arrives in `failures` instead and is handled below.
    if (!drawn) {
        reportError(io, drawn.reason());
        return exitFailure;
    }
    // The other widgets are written; the status still says that one is missing.
    for (const WidgetFailure& failure : drawn->failures) {
        reportError(io, failure.reason);
    }
    // With three widgets and one failure, for example, one error line is printed and the status is
    // exitFailure.
    return drawn->failures.empty() ? exitSuccess : exitFailure;
}

} // namespace

void addRenderCommand(CLI::App& app, ChosenCommand& chosen) {
    // The options write into these settings during parsing, after this function has returned. The
    // callback's copy of the pointer keeps them alive until then, and the stored run takes its own
    // copy.
    auto settings = std::make_shared<RenderSettings>();
    CLI::App* command = app.add_subcommand(
        "render", "Run a request for each widget and draw it into the output folder as "
                  "<kind suffix>.<format> (the default command).");

    // transform turns the typed word into its enum value before it is stored. default_str only
    // sets the text shown in the help; the value used when the option is absent is the one
    // `drawing.request` starts with.
    command
        ->add_option("--request", settings->drawing.request,
                     "Which request to send: timeline, snapshot or placeholder")
        ->transform(namedChoice<WidgetRequest>({{"timeline", WidgetRequest::timeline},
                                                {"snapshot", WidgetRequest::snapshot},
                                                {"placeholder", WidgetRequest::placeholder}}))
        ->type_name("REQUEST")
        ->default_str("timeline");

    addDrawingOptions(*command, *settings,
                      "Read widget.json and widget-mascotte.png from this folder instead of the "
                      "home data folder",
                      "Describe the data files and each request on the error stream");
    command->add_flag("--dump-layout", settings->dumpLayout,
                      "Also write <kind suffix>.layout.json, the laid-out tree of the widget");

    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runRender(*settings, io); };
    });
}

} // namespace tirelo
