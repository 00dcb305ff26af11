#pragma once

// Runs the real program as a child process, as a user would, optionally as another user: to its
// end, collecting what it says on its output and error streams, or in the background (watch)
// while a test waits for what it does.

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace tirelo::testing {

// The program with `args` (after its path), its streams in `captures` ("stdout", "stderr").
inline Launch programLaunch(const std::vector<std::string>& args, const TempFolder& captures) {
    std::vector<std::string> argv{TIRELO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return {.argv = std::move(argv), .out = captures / "stdout", .err = captures / "stderr"};
}

struct ProgramResult {
    std::optional<int> status; // the exit status (128 + signal); nullopt when it hung
    bool hung() const { return !status; }
    std::string out;
    std::string err;
};

// Runs the program to its end in `workingFolder`, as `asUser` when given, with `environment`
// added to its own. A child still running after the (stretched) `limit` is killed and reported
// as hung.
inline ProgramResult runProgram(const std::vector<std::string>& args,
                                const std::filesystem::path& workingFolder,
                                std::chrono::milliseconds limit = std::chrono::seconds(60),
                                std::optional<UnprivilegedUser> asUser = std::nullopt,
                                Environment environment = {}) {
    const TempFolder captures;
    ProgramResult result;
    {
        Launch launch = programLaunch(args, captures);
        launch.workingFolder = workingFolder;
        launch.asUser = asUser;
        launch.environment = std::move(environment);
        Process child(std::move(launch));
        result.status = child.exitWithin(limit);
    }
    result.out = readText(captures / "stdout");
    result.err = readText(captures / "stderr");
    return result;
}

// Where the program's standard output goes: a file, or a pipe of one page that nobody reads.
enum class StandardOutput { captured, stalledPipe };

// The program running in the background (watch), stopped and reaped with its owner.
class BackgroundProgram {
  public:
    // Starts the program with `args`; with `asUser`, the child drops to that user first; with
    // `environment`, those variables are added to its own.
    explicit BackgroundProgram(const std::vector<std::string>& args,
                               std::optional<UnprivilegedUser> asUser = std::nullopt,
                               StandardOutput output = StandardOutput::captured,
                               Environment environment = {}) {
        ::chmod(captures_.path().c_str(), 0755);
        Launch launch = programLaunch(args, captures_);
        launch.asUser = asUser;
        launch.environment = std::move(environment);
        if (output == StandardOutput::stalledPipe) {
            // The child opens the named pipe for writing; this end keeps it open, never read.
            if (::mkfifo(launch.out.c_str(), 0666) != 0) {
                throw std::runtime_error("cannot make a named pipe");
            }
            stalledReader_ = ::open(launch.out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            pipeCapacity_ = stalledReader_ < 0 ? -1 : ::fcntl(stalledReader_, F_SETPIPE_SZ, 4096);
            if (pipeCapacity_ < 0) {
                throw std::runtime_error("cannot open the named pipe");
            }
        }
        process_ = std::make_unique<Process>(std::move(launch));
    }
    ~BackgroundProgram() {
        process_.reset();
        if (stalledReader_ >= 0) {
            ::close(stalledReader_);
        }
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    Process& process() { return *process_; }
    pid_t pid() const { return process_->pid(); }
    bool running() { return process_->running(); }
    std::optional<int> stop(int signal = SIGTERM, bool wholeGroup = false) {
        return process_->stop(signal, wholeGroup);
    }

    // With a stalled standard output: the bytes the pipe holds at most.
    int pipeCapacity() const { return pipeCapacity_; }

    std::string out() const { return readText(captures_ / "stdout"); }
    std::string err() const { return readText(captures_ / "stderr"); }

  private:
    TempFolder captures_;
    int stalledReader_ = -1;
    int pipeCapacity_ = -1;
    std::unique_ptr<Process> process_;
};

} // namespace tirelo::testing
