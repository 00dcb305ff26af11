#pragma once

// Runs the real program as a child process, as a user would, optionally as another user: to its
// end, collecting what it says on its output and error streams, or in the background (watch)
// while a test waits for what it does.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace tirelo::testing {

// An unprivileged user to drop to: uid and gid.
struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

// The "nobody" account when the test runs as root; nullopt otherwise (or when it is missing).
inline std::optional<UnprivilegedUser> nobodyAccount() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* record = ::getpwnam("nobody");
    if (record == nullptr || record->pw_uid == 0) {
        return std::nullopt;
    }
    return UnprivilegedUser{record->pw_uid, record->pw_gid};
}

// In a child: gives up root for good. Returns false when the kernel refuses.
inline bool dropPrivileges(const UnprivilegedUser& user) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
           ::setresuid(user.uid, user.uid, user.uid) == 0 && ::geteuid() == user.uid;
}

// How a child is started: its arguments, where its streams go, where it runs and as whom.
struct ChildLaunch {
    std::vector<std::string> args;  // after the program's path
    std::filesystem::path captures; // gets "stdout" and "stderr"
    std::optional<std::filesystem::path> workingFolder;
    std::optional<UnprivilegedUser> asUser;
    std::optional<int> output; // a descriptor to write the output stream to, in place of a file
    bool ownGroup = false;     // in a process group of its own, which a test may signal whole
};

// Starts the program; returns the child's pid. The child exits with 127 when it cannot be set
// up as asked.
inline pid_t startProgram(ChildLaunch launch) {
    std::vector<std::string> argv{TIRELO_PROGRAM};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const std::string outFile = (launch.captures / "stdout").string();
    const std::string errFile = (launch.captures / "stderr").string();

    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("cannot start the program");
    }
    if (child == 0) {
        // Under the leak checker, keep its summary of suppressed leaks out of the program's
        // error stream, which the tests read line by line.
        if (const char* leakOptions = std::getenv("LSAN_OPTIONS")) {
            const std::string options = std::string(leakOptions) + ":print_suppressions=0";
            ::setenv("LSAN_OPTIONS", options.c_str(), 1);
        }
        // Readable by everyone, so that a child that dropped to another user can still write.
        const int out = launch.output ? *launch.output
                                      : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (launch.ownGroup && ::setpgid(0, 0) != 0) {
            ::_exit(127);
        }
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            (launch.asUser && !dropPrivileges(*launch.asUser)) ||
            (launch.workingFolder && ::chdir(launch.workingFolder->c_str()) != 0)) {
            ::_exit(127);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    return child;
}

struct ProgramResult {
    int status = -1; // the exit status, or -1 when the program did not exit normally
    bool hung = false;
    std::string out;
    std::string err;
};

// Runs the program to its end in `workingFolder`. A child still running after `limit` is killed
// and reported as hung.
inline ProgramResult runProgram(const std::vector<std::string>& args,
                                const std::filesystem::path& workingFolder,
                                std::chrono::seconds limit = std::chrono::seconds(60),
                                std::optional<UnprivilegedUser> asUser = std::nullopt) {
    TempFolder captures;
    const pid_t child = startProgram({args, captures.path(), workingFolder, asUser});

    ProgramResult result;
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > giveUp) {
            result.hung = true;
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readText(captures / "stdout");
    result.err = readText(captures / "stderr");
    return result;
}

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
                          StandardOutput output = StandardOutput::captured, bool ownGroup = false) {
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
        pid_ = startProgram({args, captures_.path(), std::nullopt, asUser, std::nullopt, ownGroup});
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
    // With `wholeGroup` (for a program started in its own group), the signal goes to every
    // process of the group at once, as a service manager sends it.
    int stop(int signal = SIGTERM, bool wholeGroup = false) {
        ::kill(wholeGroup ? -pid_ : pid_, signal);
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
