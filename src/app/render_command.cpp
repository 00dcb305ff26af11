#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/confinement.h"
#include "app/output_file.h"
#include "app/tirelo_widget_bundle.h"
#include "platform/host/host_driver.h"
#include "platform/toolkit/pango_text.h"

namespace tirelo {
namespace {

struct RenderSettings {
    std::string request = "timeline";
    std::vector<std::string> widgets; // kind suffixes; empty: all
    int scale = 2;
    std::string format = "png";
    std::string out = "out";
    std::optional<std::string> dataDir;
    bool dumpLayout = false;
    bool verbose = false;
};

WidgetRequest requestNamed(const std::string& name) {
    if (name == "snapshot") {
        return WidgetRequest::snapshot;
    }
    return name == "placeholder" ? WidgetRequest::placeholder : WidgetRequest::timeline;
}

OutputFormat formatNamed(const std::string& name) {
    if (name == "svg") {
        return OutputFormat::svg;
    }
    return name == "pdf" ? OutputFormat::pdf : OutputFormat::png;
}

std::string localTimeText(std::chrono::system_clock::time_point date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The data folder the user named must be a folder we can look into; otherwise every widget
// would silently show its empty state.
std::optional<std::string> dataFolderProblem(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::string("not a folder");
    }
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

std::optional<std::string> prepareOutputFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return error.message();
    }
    if (!std::filesystem::is_directory(folder, error)) {
        return std::string("not a folder");
    }
    return std::nullopt;
}

bool write(const std::filesystem::path& path, std::string_view bytes, const CommandOutput& io) {
    if (auto problem = writeFileAtomically(path, bytes)) {
        reportError(io, "cannot write " + path.string() + ": " + *problem);
        return false;
    }
    io.out << path.string() << '\n' << std::flush;
    return true;
}

void describeDataFolder(const DataFolder& folder, const CommandOutput& io) {
    io.err << "data folder: " << folder.folder().string() << '\n';
    io.err << "  " << snapshotFileName << ": "
           << (loadWidgetData(folder) ? "read" : "absent (missing, unreadable or invalid)") << '\n';
    io.err << "  " << mascotFileName << ": " << (loadMascot(folder) ? "read" : "absent") << '\n';
}

int runRender(const RenderSettings& settings, const CommandOutput& io) {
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
    const OutputFormat format = formatNamed(settings.format);
    const TireloProvider provider(folder, [] { return std::chrono::system_clock::now(); });
    const WidgetBundle bundle = TireloWidgetBundle{}.body(provider);
    const TextMeasurer& measurer = pangoTextMeasurer();
    for (const Widget& widget : bundle.widgets()) {
        const std::string suffix(kindSuffixOf(widget.kind()));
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
        if (!write(out / (suffix + "." + settings.format), *drawn, io)) {
            return exitFailure;
        }
        if (settings.dumpLayout &&
            !write(out / (suffix + ".layout.json"), dumpJson(hosted.layout) + "\n", io)) {
            return exitFailure;
        }
    }
    return exitSuccess;
}

std::string widgetChoices() {
    return std::string(SafeToSpendWidget::kindSuffix) + ", " +
           std::string(BudgetWidget::kindSuffix) + ", " + std::string(UpcomingWidget::kindSuffix);
}

} // namespace

void addRenderCommand(CLI::App& app, ChosenCommand& chosen) {
    auto settings = std::make_shared<RenderSettings>();
    CLI::App* command = app.add_subcommand(
        "render", "Run a request for each widget and draw it into the output folder as "
                  "<kind suffix>.<format> (the default command).");

    command
        ->add_option("--request", settings->request,
                     "Which request to send: timeline, snapshot or placeholder")
        ->transform(CLI::IsMember(std::vector<std::string>{"timeline", "snapshot", "placeholder"}))
        ->type_name("REQUEST")
        ->default_str("timeline");

    const std::vector<std::string> suffixes{std::string(SafeToSpendWidget::kindSuffix),
                                            std::string(BudgetWidget::kindSuffix),
                                            std::string(UpcomingWidget::kindSuffix)};
    command
        ->add_option("--widget", settings->widgets,
                     "Kind suffix of a widget to draw: " + widgetChoices() +
                         " (repeatable; default all)")
        ->check(CLI::Validator(
            [suffixes](std::string& value) -> std::string {
                if (std::find(suffixes.begin(), suffixes.end(), value) != suffixes.end()) {
                    return {};
                }
                return "unknown widget '" + value + "' (choose from " + widgetChoices() + ")";
            },
            ""))
        ->type_name("SUFFIX")
        ->delimiter(',')
        ->allow_extra_args(false);

    command->add_option("--scale", settings->scale, "Device pixels per point: 1, 2 or 3")
        ->check(CLI::IsMember({1, 2, 3}))
        ->type_name("SCALE")
        ->default_str("2");

    command->add_option("--format", settings->format, "png, svg or pdf")
        ->transform(CLI::IsMember(std::vector<std::string>{"png", "svg", "pdf"}))
        ->type_name("FORMAT")
        ->default_str("png");

    command->add_option("--out", settings->out, "Output folder, created if needed")
        ->type_name("DIR")
        ->default_str("./out");
    command->add_option("--data-dir", settings->dataDir,
                        "Read widget.json and widget-mascotte.png from this folder instead of "
                        "the home data folder")
        ->type_name("DIR");
    command->add_flag("--dump-layout", settings->dumpLayout,
                      "Also write <kind suffix>.layout.json, the laid-out tree of the widget");
    command->add_flag("--verbose", settings->verbose,
                      "Describe the data files and each request on the error stream");

    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runRender(*settings, io); };
    });
}

} // namespace tirelo
