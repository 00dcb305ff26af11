/*
 * Draws the chosen widgets once and returns an exit code. Parsing fills a RenderSettings and
 * stores a function that later calls runRender with it. runRender checks the named data folder,
 * creates the output folder, confines the process, then hosts, draws and writes one widget after
 * another. The folder steps come first because the confinement then limits what the process may
 * read and write. The first failure is reported and ends the run with exitFailure, leaving the
 * files already written in place.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/confinement.h"
#include "app/drawing_options.h"
#include "app/output_file.h"
#include "app/tirelo_widget_bundle.h"
#include "platform/host/host_driver.h"
#include "platform/toolkit/pango_text.h"

namespace tirelo {
namespace {

// Derives from the shared drawing options, so addDrawingOptions can fill the base part of this
// same object.
struct RenderSettings : DrawingOptions {
    std::string request = "timeline";
    bool dumpLayout = false;
};

// A name other than the two tested here gives the timeline, so the option's IsMember check is what
// turns unknown names away.
WidgetRequest requestNamed(const std::string& name) {
    if (name == "snapshot") {
        return WidgetRequest::snapshot;
    }
    return name == "placeholder" ? WidgetRequest::placeholder : WidgetRequest::timeline;
}

// The data folder the user named must be a folder we can look into; otherwise every widget
// would silently show its empty state.
std::optional<std::string> dataFolderProblem(const std::string& folder) {
    // stat() follows symbolic links, so a link to a folder is accepted as a folder.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::string("not a folder");
    }
    // Read permission lets the folder be listed; search permission (X_OK) is what lets a file
    // inside it be opened by name.
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

// The path is printed once the file is complete, and flushed at once, so a program reading the
// output can use each file as soon as it is named.
bool write(const std::filesystem::path& path, std::string_view bytes, const CommandOutput& io) {
    if (auto problem = writeFileAtomically(path, bytes)) {
        reportError(io, "cannot write " + path.string() + ": " + *problem);
        return false;
    }
    io.out << path.string() << '\n' << std::flush;
    return true;
}

// Loads both files and drops the results, so the report tells what the loaders accept and not
// merely which files exist. runRender calls it after the confinement, so it also shows whether
// they can be read under it.
void describeDataFolder(const DataFolder& folder, const CommandOutput& io) {
    io.err << "data folder: " << folder.folder().string() << '\n';
    io.err << "  " << snapshotFileName << ": "
           << (loadWidgetData(folder) ? "read" : "absent (missing, unreadable or invalid)") << '\n';
    io.err << "  " << mascotFileName << ": " << (loadMascot(folder) ? "read" : "absent") << '\n';
}

int runRender(const RenderSettings& settings, const CommandOutput& io) {
    // Without a named data folder the default one is kept and skips the check below, so its
    // absence is not an error here.
    DataFolder folder;
    if (settings.dataDir) {
        if (auto problem = dataFolderProblem(*settings.dataDir)) {
            reportError(io, "cannot read data folder " + *settings.dataDir + ": " + *problem);
            return exitFailure;
        }
        folder = DataFolder::at(*settings.dataDir);
    }
    const std::filesystem::path out(settings.out);
    if (auto problem = prepareOutputFolder(out)) {
        reportError(io, "cannot create output folder " + out.string() + ": " + *problem);
        return exitFailure;
    }
    // From here on the process may read only the data folder and the fonts, and write only in
    // the output folder.
    const ConfinementResult confinement = confineDrawing(folder.folder(), out);
    if (settings.verbose) {
        io.err << confinement.describe() << '\n';
        describeDataFolder(folder, io);
    }

    const WidgetRequest request = requestNamed(settings.request);
    const OutputFormat format = settings.outputFormat();
    const TireloProvider provider(folder, [] { return std::chrono::system_clock::now(); });
    const WidgetBundle bundle = TireloWidgetBundle{}.body(provider);
    const TextMeasurer& measurer = pangoTextMeasurer();
    for (const Widget& widget : bundle.widgets()) {
        const std::string suffix(kindSuffixOf(widget.kind()));
        // An empty list selects every widget.
        if (!settings.widgets.empty() && std::find(settings.widgets.begin(), settings.widgets.end(),
                                                   suffix) == settings.widgets.end()) {
            continue;
        }
        const HostedWidget hosted = hostWidget(widget, request, measurer);
        const RenderOptions options = widgetRenderOptions(hosted.family, settings.scale, format);
        std::optional<std::string> drawn = render(hosted.layout, options);
        if (!drawn) {
            reportError(io, "cannot draw " + widget.kind());
            return exitFailure;
        }
        if (settings.verbose) {
            io.err << widget.kind() << ": " << nameOf(request) << " entry of "
                   << localTimeText(hosted.answer.entry.date);
            if (hosted.answer.reload) {
                io.err << ", reload after " << localTimeText(hosted.answer.reload->date);
            }
            io.err << '\n';
        }
        // The suffix chosen on the command line is also the file name: suffix `small` with format
        // `svg` gives `small.svg` in the output folder.
        if (!write(out / (suffix + "." + settings.format), *drawn, io)) {
            return exitFailure;
        }
        // The layout is written after its picture, and a failure here ends the run although the
        // picture is already in place.
        if (settings.dumpLayout &&
            !write(out / (suffix + ".layout.json"), dumpJson(hosted.layout) + "\n", io)) {
            return exitFailure;
        }
    }
    return exitSuccess;
}

} // namespace

void addRenderCommand(CLI::App& app, ChosenCommand& chosen) {
    // The options write into this object during parsing and the command reads it after this
    // function has returned, so the callbacks share its ownership.
    auto settings = std::make_shared<RenderSettings>();
    CLI::App* command = app.add_subcommand(
        "render", "Run a request for each widget and draw it into the output folder as "
                  "<kind suffix>.<format> (the default command).");

    // default_str sets the text shown in the help; the value used without the option is the
    // initializer in RenderSettings, so the two must agree.
    command
        ->add_option("--request", settings->request,
                     "Which request to send: timeline, snapshot or placeholder")
        ->transform(CLI::IsMember(std::vector<std::string>{"timeline", "snapshot", "placeholder"}))
        ->type_name("REQUEST")
        ->default_str("timeline");

    addDrawingOptions(*command, *settings,
                      "Read widget.json and widget-mascotte.png from this folder instead of the "
                      "home data folder",
                      "Describe the data files and each request on the error stream");
    command->add_flag("--dump-layout", settings->dumpLayout,
                      "Also write <kind suffix>.layout.json, the laid-out tree of the widget");

    // Parsing records what to run and draws nothing itself. `chosen` is captured by reference, so
    // it must outlive the parsing.
    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runRender(*settings, io); };
    });
}

} // namespace tirelo
