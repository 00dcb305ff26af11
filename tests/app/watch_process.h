#pragma once

// Runs `tirelo-widgets watch` as a background child process, as a user would, optionally as
// another user, and lets a test wait for what it does.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/program_child.h"
#include "support/temp_folder.h"

namespace tirelo::testing {

// How long a test waits for watch by default; sanitizer builds draw several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds defaultWait{40000};
#else
inline constexpr std::chrono::milliseconds defaultWait{10000};
#endif

// Polls `done` every 10 ms until it holds or `limit` has passed; says whether it held.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = defaultWait) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Where the program's standard output goes: a file, or a pipe of one page that nobody reads.
enum class StandardOutput { captured, stalledPipe };

class WatchProcess {
  public:
    // Starts the program with `args`; with `asUser`, the child drops to that user before
    // running it.
    explicit WatchProcess(const std::vector<std::string>& args,
                          std::optional<UnprivilegedUser> asUser = std::nullopt,
                          StandardOutput output = StandardOutput::captured) {
        ::chmod(captures_.path().c_str(), 0755);
        if (output == StandardOutput::stalledPipe) {
            // The child opens the named pipe for writing; this end keeps it open, never read.
            const std::filesystem::path pipe = captures_ / "stdout";
            if (::mkfifo(pipe.c_str(), 0666) != 0) {
                throw std::runtime_error("cannot make a named pipe");
            }
            stalledReader_ = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            pipeCapacity_ = stalledReader_ < 0 ? -1 : ::fcntl(stalledReader_, F_SETPIPE_SZ, 4096);
            if (pipeCapacity_ < 0) {
                throw std::runtime_error("cannot open the named pipe");
            }
        }
        pid_ = startProgram({args, captures_.path(), std::nullopt, asUser});
    }
    ~WatchProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (stalledReader_ >= 0) {
            ::close(stalledReader_);
        }
    }
    WatchProcess(const WatchProcess&) = delete;
    WatchProcess& operator=(const WatchProcess&) = delete;

    bool running() const {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    // Sends `signal` and waits for the end: the exit status, or -1 when it did not exit normally
    // (or did not end within ten seconds).
    int stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid() const { return pid_; }

    // With a stalled standard output: the bytes the pipe holds at most.
    int pipeCapacity() const { return pipeCapacity_; }

    std::string out() const { return readText(captures_ / "stdout"); }
    std::string err() const { return readText(captures_ / "stderr"); }

  private:
    TempFolder captures_;
    pid_t pid_ = -1;
    int stalledReader_ = -1;
    int pipeCapacity_ = -1;
};

} // namespace tirelo::testing
