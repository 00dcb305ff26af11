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
#include "app/drawing/picture_folder.h"
#include "app/watch/watch_loop.h"
#include "app/watch/watch_waiter.h"
#include "system/atomic_file.h"
#include "system/child_process.h"
#include "system/descriptor.h"
#include "toolkit/pango_text.h"

namespace tirelo {
namespace {

using WatchSettings = FolderDrawingSettings;

constexpr std::string_view keepingPrevious =
    "; keeping the previous pictures until the next reload or change";

// How long one drawing round may take before it is stopped (sanitizer builds are slow).
constexpr std::chrono::milliseconds drawingTimeLimit{120'000};

// What a drawing round tells the loop: the reload date (nanoseconds since the epoch; 0: none
// asked), and what it would have printed on the output and error streams.
struct RoundAnswer {
    std::int64_t reloadNanoseconds = 0;
    std::string out;
    std::string err;

    std::string encoded() const {
        std::string bytes(2 * sizeof(std::int64_t), '\0');
        const auto outSize = static_cast<std::int64_t>(out.size());
        std::memcpy(bytes.data(), &reloadNanoseconds, sizeof reloadNanoseconds);
        std::memcpy(bytes.data() + sizeof reloadNanoseconds, &outSize, sizeof outSize);
        return bytes + out + err;
    }

    static std::optional<RoundAnswer> decoded(std::string_view bytes) {
        RoundAnswer answer;
        std::int64_t outSize = 0;
        if (bytes.size() < 2 * sizeof(std::int64_t)) {
            return std::nullopt;
        }
        std::memcpy(&answer.reloadNanoseconds, bytes.data(), sizeof answer.reloadNanoseconds);
        std::memcpy(&outSize, bytes.data() + sizeof(std::int64_t), sizeof outSize);
        bytes.remove_prefix(2 * sizeof(std::int64_t));
        if (outSize < 0 || static_cast<std::size_t>(outSize) > bytes.size()) {
            return std::nullopt;
        }
        answer.out = bytes.substr(0, static_cast<std::size_t>(outSize));
        answer.err = bytes.substr(static_cast<std::size_t>(outSize));
        return answer;
    }
};

class Watch {
  public:
    Watch(const WatchSettings& settings, DataFolder folder, const CommandOutput& io,
          int stopDescriptor)
        : settings_(settings), folder_(std::move(folder)), io_(io),
          stopDescriptor_(stopDescriptor) {}

    // Each round is drawn by a child process that confines itself to the data folder as it is at
    // that moment (a folder made again later is a new folder, which a confinement made earlier
    // would not cover), the fonts and the output folder. The child reads the untrusted files;
    // if a hostile file ever crashed it, this loop reports it and keeps the previous pictures.
    // A stop signal ends the round at once; the loop's wait then sees it and stops.
    WatchLoop::Deadline confinedPass() {
        // An output folder deleted meanwhile is made again, so that the round can draw into it.
        if (Status prepared = prepareOutputFolder(settings_.out); !prepared) {
            reportError(io_, "cannot create output folder " + settings_.out + ": " +
                                 prepared.reason() + std::string(keepingPrevious));
            return retryDate();
        }
        const Result<std::string> answered =
            runInChild([this] { return drawRound().encoded(); },
                       ChildLimits{drawingTimeLimit, stopDescriptor_});
        firstRound_ = false;
        if (!answered && stopPending()) {
            return std::nullopt;
        }
        const std::optional<RoundAnswer> answer =
            answered ? RoundAnswer::decoded(*answered) : std::nullopt;
        if (!answer) {
            reportError(
                io_, "drawing " +
                         (answered ? std::string("gave an unreadable answer") : answered.reason()) +
                         std::string(keepingPrevious));
            return retryDate();
        }
        io_.err << answer->err << std::flush;
        // The list of pictures never holds the loop up: lines a stalled reader has no room for
        // are dropped.
        if (io_.outDescriptor >= 0) {
            io_.out.flush();
            writeLinesWithoutWaiting(io_.outDescriptor, answer->out);
        } else {
            io_.out << answer->out << std::flush;
        }
        if (answer->reloadNanoseconds == 0) {
            return std::nullopt;
        }
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(answer->reloadNanoseconds)));
    }

  private:
    bool stopPending() const {
        pollfd ready{stopDescriptor_, POLLIN, 0};
        return stopDescriptor_ >= 0 && ::poll(&ready, 1, 0) == 1;
    }

    // In the child: confines it, draws every chosen widget and says what happened.
    RoundAnswer drawRound() const {
        std::ostringstream out;
        std::ostringstream err;
        const CommandOutput io{out, err};
        const std::filesystem::path outFolder(settings_.out);
        const ConfinementResult confinement = confineDrawing(folder_.folder(), outFolder);
        if (settings_.verbose && firstRound_) {
            err << "drawing: " << confinement.describe() << '\n';
        }
        // A kernel without Landlock draws as before; one that refused the rules (the output
        // folder gone between the check and the rules, say) does not draw unconfined.
        if (confinement.state == ConfinementState::refused) {
            reportError(io, "drawing not confined (" + confinement.detail + ")" +
                                std::string(keepingPrevious));
            return RoundAnswer{0, out.str(), err.str()};
        }
        const HostClock clock = [] { return std::chrono::system_clock::now(); };
        const TireloProvider provider(folder_, clock);
        PictureFolder pictures({outFolder, settings_.drawing.format, "", false, settings_.verbose},
                               io);
        const Result<DrawingReport> drawn = drawWidgets(
            TireloWidgetBundle{}.body(provider).widgets(), settings_.drawing, pictures, clock);
        RoundAnswer answer;
        if (!drawn) {
            reportError(io, drawn.reason() + std::string(keepingPrevious));
        } else if (drawn->reloadDate) {
            answer.reloadNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           drawn->reloadDate->time_since_epoch())
                                           .count();
        }
        answer.out = out.str();
        answer.err = err.str();
        return answer;
    }

    // When a round could not say when to reload, the provider's interval from now.
    static WatchLoop::Deadline retryDate() {
        return std::chrono::system_clock::now() + TireloProvider::reloadInterval;
    }

    const WatchSettings& settings_;
    DataFolder folder_;
    const CommandOutput& io_;
    int stopDescriptor_;
    bool firstRound_ = true;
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
        io.err << "data folder " << dataFolder.string()
               << " does not exist yet: drawing the empty state until it appears\n";
    }
    if (Status prepared = prepareOutputFolder(settings.out); !prepared) {
        reportError(io, "cannot create output folder " + settings.out + ": " + prepared.reason());
        return exitFailure;
    }
    try {
        prepareForConfinement();
    } catch (const FontsMissing& missing) {
        reportError(io, missing.what());
        return exitFailure;
    }

    std::unique_ptr<WatchWaiter> waiter;
    try {
        waiter = std::make_unique<WatchWaiter>(dataFolder);
    } catch (const std::exception& error) {
        reportError(io, error.what());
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
        io.err << "watching " << dataFolder.string() << ", drawing into " << settings.out << '\n'
               << std::flush;
    }

    Watch watch(settings, folder, io, waiter->stopDescriptor());
    const WatchLoop loop(
        [&watch] { return watch.confinedPass(); },
        [&waiter](WatchLoop::Deadline deadline) { return waiter->wait(deadline); });
    try {
        loop.run();
    } catch (const std::exception& error) {
        reportError(io, error.what());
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
