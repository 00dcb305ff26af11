// `tirelo-widgets desktop`: the widgets on the user's desktop, kept up to date.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/commands/commands.h"
#include "app/desktop/desktop_command.h"
#include "app/desktop/desktop_drawing.h"
#include "app/drawing/drawing_options.h"
#include "desktop/desktop_host.h"
#include "desktop/instance_lock.h"
#include "desktop/shell_extension.h"
#include "host/widget_family.h"
#include "system/folder_watch.h"
#include "timeline/home_directory.h"

namespace tirelo {
namespace {

struct DesktopSettings {
    int stopDescriptor = -1;
    std::vector<std::string> widgets;
    std::optional<std::string> dataDir;
    bool normalWindow = false;
    bool clickThrough = false;
    bool verbose = false;
};

// $XDG_CONFIG_HOME/tirelo-widgets, or under ~/.config when that is not set (or not an absolute
// path, which the base directory rules say to ignore).
std::filesystem::path settingsFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder = configHome != nullptr && configHome[0] == '/'
                                       ? std::filesystem::path(configHome)
                                       : std::filesystem::path(homeDirectory()) / ".config";
    return folder / "tirelo-widgets";
}

// One host per display and user: the display's lock, taken before anything is started. Nothing
// when no display is named (opening it fails later, with its own message); a failure, already
// said, when the lock is held or cannot be made.
using DisplayLock = std::optional<desktop::InstanceLock>;
Result<DisplayLock> lockTheDisplay(bool verbose, const CommandOutput& io) {
    const std::optional<desktop::DisplayIdentity> display =
        desktop::displayIdentity(desktop::currentEnvironment());
    if (!display) {
        return DisplayLock{};
    }
    Result<desktop::InstanceLock> lock = desktop::InstanceLock::take(*display);
    if (!lock) {
        reportError(io, lock.reason());
        return lock.error();
    }
    if (verbose) {
        io.err << "display " << oneLine(display->name) << ", locked as " << oneLine(lock->name())
               << '\n';
    }
    return DisplayLock{std::move(*lock)};
}

// Whether the settings folder can be made and written; says in one line when it cannot, as the
// widgets then show without keeping their places or the choice of them.
bool settingsCanBeKept(const std::filesystem::path& folder, const CommandOutput& io) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && ::access(folder.c_str(), W_OK) != 0) {
        error = std::error_code(errno, std::generic_category());
    }
    if (!error) {
        return true;
    }
    reportError(io, "the widgets' places and which are shown will not be kept: cannot write " +
                        folder.string() + ": " + error.message());
    return false;
}

int runDesktop(const DesktopSettings& settings, const CommandOutput& io) {
    // On GNOME on Wayland with the extension enabled, the extension starts its own `desktop`:
    // a start by hand or at login leaves the widgets to it.
    if (!desktop::startedByShellExtension() && desktop::shellExtensionShowsWidgets()) {
        io.err << programName
               << ": the GNOME Shell extension shows the widgets on this desktop; nothing to do\n";
        return 0;
    }
    const Result<DisplayLock> lock = lockTheDisplay(settings.verbose, io);
    if (!lock) {
        return 2;
    }
    const DataFolder folder = settings.dataDir ? DataFolder::at(*settings.dataDir) : DataFolder{};
    struct stat status {};
    if (::stat(folder.folder().c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        reportError(io, "cannot watch data folder " + folder.folder().string() + ": not a folder");
        return exitFailure;
    }

    // The whole catalogue in the bundle's order, which is also the order the drawing answers
    // in: widgets can be added from the menu.
    std::vector<desktop::DesktopWidget> widgets;
    const WidgetBundle bundle = TireloWidgetBundle{}.body();
    for (const Widget& widget : bundle.widgets()) {
        const WidgetFamily family = widget.supportedFamilies().front();
        widgets.push_back({std::string(kindSuffixOf(widget.kind())), widget.displayName(),
                           widget.description(), sizeOf(family),
                           family == WidgetFamily::systemMedium});
    }

    // Before the toolkit starts any thread: the drawing process is forked from this one.
    std::optional<DesktopDrawing> drawing =
        DesktopDrawing::start({folder, settings.verbose}, io.err);
    if (!drawing) {
        return exitFailure;
    }
    Result<FolderWatch> watch = FolderWatch::make(
        folder.folder(), std::vector<std::string>{snapshotFileName, mascotFileName});
    if (!watch) {
        reportError(io, watch.reason());
        return exitFailure;
    }
    desktop::DesktopOptions options;
    options.normalWindows = settings.normalWindow;
    options.clickThrough = settings.clickThrough;
    options.verbose = settings.verbose;
    options.positionsFile = settingsFolder() / "positions.ini";
    options.shownFile = settingsFolder() / "widgets.ini";
    options.keepSettings = settingsCanBeKept(settingsFolder(), io);
    if (!settings.widgets.empty()) {
        options.onlyWidgets = settings.widgets;
    }
    options.stopDescriptor = settings.stopDescriptor;
    if (settings.verbose) {
        io.err << "watching " << oneLine(folder.folder().string()) << ", positions in "
               << oneLine(options.positionsFile.string()) << '\n';
    }
    return desktop::runDesktopHost(widgets, options, *drawing, *watch, io.err);
}

} // namespace

void addDesktopCommand(CLI::App& app, ChosenCommand& chosen, int stopDescriptor) {
    auto settings = std::make_shared<DesktopSettings>();
    settings->stopDescriptor = stopDescriptor;
    CLI::App* command = app.add_subcommand("desktop", std::string(desktopDescription));
    command->add_option("--data-dir", settings->dataDir,
                        "Watch and read this folder instead of the home data folder; it may not "
                        "exist yet");
    addWidgetOption(*command, settings->widgets, "show");
    command->get_option("--widget")
        ->description("Kind suffix of a widget to show for this run only: reste-a-vivre, budget "
                      "or a-venir (repeatable; default "
                      "the widgets kept from their menu, all at first); the menu then changes "
                      "nothing on disk");
    command->add_flag("--normal-window", settings->normalWindow,
                      "Normal undecorated windows kept below the others, for desktops where "
                      "desktop windows vanish on a click or on \"show desktop\" (X11)");
    command->add_flag("--click-through", settings->clickThrough,
                      "Let clicks pass through the widgets (they cannot be dragged and have "
                      "no menu then)");
    command->add_flag("--verbose", settings->verbose,
                      "Say how the drawing is confined, where each widget is placed and when each "
                      "picture reaches the screen, on the error stream");
    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runDesktop(*settings, io); };
    });
}

} // namespace tirelo
