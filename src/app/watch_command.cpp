#include "app/watch_command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/confinement.h"
#include "app/drawing_options.h"
#include "app/output_file.h"
#include "app/tirelo_widget_bundle.h"
#include "app/watch_loop.h"
#include "app/watch_waiter.h"
#include "app/widget_pass.h"
#include "platform/toolkit/pango_text.h"

namespace tirelo {
namespace {

using WatchSettings = DrawingOptions;

// What a drawing process tells the loop: the reload date in nanoseconds since the epoch
// (0: none asked).
// How long one drawing round may take before it is stopped (sanitizer builds are slow).
constexpr int drawingTimeLimitMilliseconds = 120'000;

struct PassReport {
    std::int64_t reloadNanoseconds = 0;
};

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

class Watch {
  public:
    Watch(const WatchSettings& settings, DataFolder folder, const CommandOutput& io)
        : settings_(settings), folder_(std::move(folder)), io_(io) {}

    // Each round is drawn by a child process that confines itself to the data folder as it is at
    // that moment (a folder made again later is a new folder, which a confinement made earlier
    // would not cover), the fonts and the output folder. The child reads the untrusted files;
    // if a hostile file ever crashed it, this loop reports it and keeps the previous pictures.
    WatchLoop::Deadline confinedPass() {
        std::cout.flush();
        std::cerr.flush();
        io_.out.flush();
        io_.err.flush();
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            reportError(io_, std::string("cannot start drawing: ") + std::strerror(errno));
            return retryDate();
        }
        const pid_t child = ::fork();
        if (child < 0) {
            const int error = errno;
            ::close(channel[0]);
            ::close(channel[1]);
            reportError(io_, std::string("cannot start drawing: ") + std::strerror(error));
            return retryDate();
        }
        if (child == 0) {
            ::close(channel[0]);
            drawInChild(channel[1]);
        }
        ::close(channel[1]);
        // A round that hangs must not hold the loop (and its stop signals) with it: past the
        // time limit the child is stopped and the round counts as failed.
        pollfd ready{channel[0], POLLIN, 0};
        int polled = 0;
        while ((polled = ::poll(&ready, 1, drawingTimeLimitMilliseconds)) < 0 && errno == EINTR) {
        }
        if (polled == 0) {
            ::kill(child, SIGKILL);
        }
        PassReport report;
        const bool answered = readAll(channel[0], &report, sizeof report);
        ::close(channel[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!answered) {
            reportError(io_, WIFSIGNALED(status)
                                 ? "drawing stopped by signal " + std::to_string(WTERMSIG(status)) +
                                       "; keeping the previous pictures until the next reload "
                                       "or change"
                                 : std::string("drawing stopped without an answer; keeping the "
                                               "previous pictures until the next reload or "
                                               "change"));
            return retryDate();
        }
        if (report.reloadNanoseconds == 0) {
            return std::nullopt;
        }
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(report.reloadNanoseconds)));
    }

  private:
    [[noreturn]] void drawInChild(int channel) {
        int status = exitSuccess;
        try {
            const ConfinementResult confinement = confineDrawing(folder_.folder(), settings_.out);
            if (settings_.verbose && firstRound_) {
                io_.err << "drawing: " << confinement.describe() << '\n';
            }
            const TireloProvider provider(folder_, [] { return std::chrono::system_clock::now(); });
            WidgetPassSettings passSettings{settings_.widgets, settings_.scale,
                                            settings_.outputFormat(), settings_.out,
                                            settings_.verbose};
            const PassOutcome outcome = WidgetPass(passSettings, provider).run(io_);
            PassReport report;
            if (outcome.reloadDate) {
                report.reloadNanoseconds =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(
                        outcome.reloadDate->time_since_epoch())
                        .count();
            }
            status = writeAll(channel, &report, sizeof report) ? exitSuccess : exitFailure;
        } catch (...) {
            status = exitFailure;
        }
        io_.out.flush();
        io_.err.flush();
        std::cout.flush();
        std::cerr.flush();
        ::_exit(status);
    }

  public:
    void roundDone() { firstRound_ = false; }

  private:
    // When a round could not say when to reload, the provider's interval from now.
    static WatchLoop::Deadline retryDate() {
        return std::chrono::system_clock::now() + TireloProvider::reloadInterval;
    }

    const WatchSettings& settings_;
    DataFolder folder_;
    const CommandOutput& io_;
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
    if (auto problem = prepareOutputFolder(settings.out)) {
        reportError(io, "cannot create output folder " + settings.out + ": " + *problem);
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
    // This process only waits and starts the drawing; it never opens the data files, so its own
    // confinement limits writing to the output folder and leaves reading to each drawing.
    ConfinementPlan plan;
    plan.writable.push_back(settings.out);
    plan.restrictReads = false;
    const ConfinementResult confinement = confineProcess(plan);
    if (settings.verbose) {
        io.err << "watching: " << confinement.describe() << '\n';
        io.err << "watching " << dataFolder.string() << ", drawing into " << settings.out << '\n'
               << std::flush;
    }

    Watch watch(settings, folder, io);
    const WatchLoop loop(
        [&watch] {
            WatchLoop::Deadline reload = watch.confinedPass();
            watch.roundDone();
            return reload;
        },
        [&waiter](WatchLoop::Deadline deadline) {
            return waiter->wait(deadline);
        });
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
