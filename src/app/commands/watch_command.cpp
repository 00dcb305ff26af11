#include "app/commands/watch_command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/drawing_options.h"
#include "app/drawing/drawing_service.h"
#include "app/drawing/drawing_supervisor.h"
#include "app/drawing/picture_folder.h"
#include "app/watch/watch_loop.h"
#include "app/watch/watch_waiter.h"
#include "system/atomic_file.h"

namespace tirelo {
namespace {

using WatchSettings = FolderDrawingSettings;

constexpr std::string_view keepingPrevious =
    "; keeping the previous pictures until the next reload or change";

class Watch {
  public:
    Watch(const WatchSettings& settings, const CommandOutput& io, DrawingSupervisor& drawing,
          int stopDescriptor)
        : settings_(settings), io_(io), drawing_(drawing), stopDescriptor_(stopDescriptor) {}

    // One round: the drawing service's waiting child confines itself to the data folder as it is
    // at that moment and draws; this process writes the files it answers into the output folder,
    // each replaced atomically. A stop signal during the drawing ends the round at once (the
    // loop's wait then sees it); one during the writing waits for the files to be in place, as
    // the signal is only read between rounds.
    WatchLoop::Deadline pass() {
        // An output folder deleted meanwhile is made again, so that the round can write into it.
        if (Status prepared = prepareOutputFolder(settings_.out); !prepared) {
            reportError(io_, "cannot create output folder " + settings_.out + ": " +
                                 prepared.reason() + std::string(keepingPrevious));
            return retryDate();
        }
        if (!drawing_.request(settings_.drawing, DrawingSink::Takes::encodedFiles)) {
            return std::nullopt; // the supervision has ended
        }
        std::optional<Result<DrawingAnswer>> answer = answerOrStop();
        if (!answer) {
            return std::nullopt;
        }
        for (const std::string& line : linesOf(drawing_.note())) {
            io_.err << oneLine(line) << '\n';
        }
        if (!*answer) {
            reportError(io_, "drawing failed: " + answer->reason() + std::string(keepingPrevious));
            return retryDate();
        }
        if (Status written = write(**answer); !written) {
            reportError(io_, written.reason() + std::string(keepingPrevious));
            return retryDate();
        }
        // The widgets drawn have replaced their pictures; one that could not be drawn keeps its.
        for (const WidgetFailure& failure : (*answer)->failures) {
            reportError(io_, failure.reason +
                                 "; keeping its previous picture until the next reload or change");
        }
        return (*answer)->reload;
    }

  private:
    // Waits for the drawing, through the service's restarts and the drawing's retries; nullopt
    // when a stop signal came first (it is left pending) or the supervision ended.
    std::optional<Result<DrawingAnswer>> answerOrStop() const {
        for (;;) {
            pollfd ready[] = {{drawing_.descriptor(), POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0 && errno != EINTR) {
                return Result<DrawingAnswer>(
                    Failure{"cannot wait for the drawing: " + errorText(errno)});
            }
            if (ready[1].revents & POLLIN) {
                return std::nullopt;
            }
            if (ready[0].revents != 0) {
                if (std::optional<Result<DrawingAnswer>> answer = drawing_.step()) {
                    return answer;
                }
                if (drawing_.ended()) {
                    return std::nullopt;
                }
            }
        }
    }

    static std::vector<std::string> linesOf(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    Status write(const DrawingAnswer& answer) const {
        PictureFolderSettings folder{settings_.out, settings_.drawing.format};
        // The list of pictures never holds the loop up.
        folder.listWithoutWaiting = true;
        const PictureFolder pictures(folder, io_);
        for (const AnsweredWidget& widget : answer.widgets) {
            if (settings_.verbose) {
                describeEntry(io_.err, oneLine(widgetKind(widget.suffix)),
                              settings_.drawing.request, widget.entryDate, widget.reload);
            }
            const auto* file = std::get_if<std::string>(&widget.drawing);
            if (file == nullptr) {
                return Failure{"drawing gave pixels in place of files"};
            }
            if (Status written = pictures.put(widget.suffix, *file); !written) {
                return written;
            }
        }
        return {};
    }

    // When a round could not say when to reload, the provider's interval from now.
    static WatchLoop::Deadline retryDate() {
        return std::chrono::system_clock::now() + TireloProvider::reloadInterval;
    }

    const WatchSettings& settings_;
    const CommandOutput& io_;
    DrawingSupervisor& drawing_;
    int stopDescriptor_;
};

int runWatch(const WatchSettings& settings, const CommandOutput& io) {
    const DataFolder folder = settings.dataDir ? DataFolder::at(*settings.dataDir) : DataFolder{};
    const std::filesystem::path dataFolder = folder.folder();
    struct stat status {};
    if (::stat(dataFolder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            reportError(io, "cannot watch data folder " + dataFolder.string() + ": not a folder");
            return exitFailure;
        }
    } else if (settings.verbose || settings.dataDir) {
        io.err << "data folder " << oneLine(dataFolder.string())
               << " does not exist yet: drawing the empty state until it appears\n";
    }
    if (Status prepared = prepareOutputFolder(settings.out); !prepared) {
        reportError(io, "cannot create output folder " + settings.out + ": " + prepared.reason());
        return exitFailure;
    }
    // While this process has one thread: the drawing process is forked from it, loads the fonts
    // and draws the sample once, so that every drawing starts warm.
    // Started again from this process, when it dies, while the process still has one thread.
    DrawingServiceSettings serviceSettings;
    serviceSettings.folder = folder;
    serviceSettings.verbose = settings.verbose;
    Result<DrawingSupervisor> drawing = DrawingSupervisor::start(
        [server = servedHere(serviceSettings)] { return DrawingService::start(server); }, io.err);
    if (!drawing) {
        reportError(io, drawing.reason());
        return exitFailure;
    }

    Result<std::unique_ptr<WatchWaiter>> waiter = WatchWaiter::make(dataFolder);
    if (!waiter) {
        reportError(io, waiter.reason());
        return exitFailure;
    }
    // This process only waits, makes the output folder again when it is gone, and starts the
    // drawing; it never opens the data files. Each drawing confines itself to the folders as
    // they are then; this process keeps its files as they are (a rule naming the output folder
    // would not cover that folder made again) and gives up the network and foreign signals.
    ConfinementPlan plan;
    plan.restrictFiles = false;
    const ConfinementResult confinement = confineProcess(plan);
    if (settings.verbose) {
        io.err << "watching: " << confinement.describe() << '\n';
        io.err << "watching " << oneLine(dataFolder.string()) << ", drawing into "
               << oneLine(settings.out) << '\n'
               << std::flush;
    }

    WatchWaiter& waiting = **waiter;
    Watch watch(settings, io, *drawing, waiting.stopDescriptor());
    std::optional<std::string> waitFailure;
    const WatchLoop loop([&watch] { return watch.pass(); },
                         [&](WatchLoop::Deadline deadline) {
                             if (drawing->ended()) {
                                 return WakeReason::stopRequested;
                             }
                             Result<WakeReason> woken = waiting.wait(deadline);
                             if (!woken) {
                                 waitFailure = woken.reason();
                                 return WakeReason::stopRequested;
                             }
                             return *woken;
                         });
    loop.run();
    if (drawing->ended()) {
        reportError(io, *drawing->ended());
        return exitFailure;
    }
    if (waitFailure) {
        reportError(io, *waitFailure);
        return exitFailure;
    }
    if (settings.verbose) {
        io.err << "stopped\n";
    }
    return exitSuccess;
}

} // namespace

void addWatchCommand(CLI::App& app, ChosenCommand& chosen) {
    auto settings = std::make_shared<WatchSettings>();
    CLI::App* command = app.add_subcommand(
        "watch", "Keep the pictures of the widgets' timelines up to date in the output folder: "
                 "draw them, then again at the reload date and whenever the data files change. "
                 "Stops cleanly on SIGINT or SIGTERM.");

    addDrawingOptions(*command, *settings,
                      "Watch and read this folder instead of the home data folder; it may not "
                      "exist yet",
                      "Say what is watched, how the process is confined and when each widget "
                      "reloads, on the error stream");

    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runWatch(*settings, io); };
    });
}

} // namespace tirelo
