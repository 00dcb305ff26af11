#pragma once

// Child processes for the tests: the program itself, display servers, tools. One runner, so
// that every child is set up, waited for and cleaned up the same way.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/polling.h"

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

inline bool installed(const std::string& program) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (::access((folder + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// What a shell command printed on its output.
inline std::string outputOf(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) {
        return {};
    }
    std::string text;
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe.get())) {
        text.append(chunk, got);
    }
    return text;
}

// The children of `pid`, as the kernel lists them.
inline std::vector<pid_t> childrenOf(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

// The system call `pid` sleeps in and its first two arguments, as /proc/PID/syscall says;
// nullopt while it runs (or when it is gone). A process of the program asleep at a known place
// of its loop tells a test that what comes before that place has happened.
struct SleepingCall {
    long number;
    unsigned long first;
    unsigned long second;
    unsigned long third;
};
inline std::optional<SleepingCall> sleepingCall(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    SleepingCall sleeping{};
    std::string first;
    std::string second;
    std::string third;
    if (!(call >> sleeping.number >> first >> second >> third)) {
        return std::nullopt;
    }
    sleeping.first = std::stoul(first, nullptr, 16);
    sleeping.second = std::stoul(second, nullptr, 16);
    sleeping.third = std::stoul(third, nullptr, 16);
    return sleeping;
}

// Sends `number` to a process the test found. A pid that is none (-1 from a search that found
// nothing, 0) would reach every process or the test's own group: that is refused, loudly.
inline void signalProcess(pid_t pid, int number) {
    if (pid <= 0) {
        throw std::runtime_error("no process to send signal " + std::to_string(number) + " to");
    }
    ::kill(pid, number);
}

// True when `pid` sleeps in the system call `number` (SYS_recvmsg: a drawing child waiting for
// its request).
inline bool sleepingIn(pid_t pid, long number) {
    const std::optional<SleepingCall> call = sleepingCall(pid);
    return call && call->number == number;
}

// True when `pid` sleeps in poll() or ppoll() on `count` descriptors.
inline bool pollingOn(pid_t pid, unsigned long count) {
    const std::optional<SleepingCall> call = sleepingCall(pid);
#ifdef SYS_poll
    const bool polling = call && (call->number == SYS_poll || call->number == SYS_ppoll);
#else
    const bool polling = call && call->number == SYS_ppoll;
#endif
    return polling && call->second == count;
}

// True when `pid` sleeps in poll() or ppoll() until a deadline, on any number of descriptors:
// the drawing process waiting for its child's answer, which it gives a time limit (waiting for
// requests, it has none).
inline bool pollingWithDeadline(pid_t pid) {
    const std::optional<SleepingCall> call = sleepingCall(pid);
    if (!call) {
        return false;
    }
#ifdef SYS_poll
    if (call->number == SYS_poll) {
        return (call->third & 0xffffffffUL) != 0xffffffffUL; // the timeout, -1 for none
    }
#endif
    return call->number == SYS_ppoll && call->third != 0; // the timeout's address, null for none
}

// True when `pid` sleeps waiting for a message on a socket.
inline bool receiving(pid_t pid) {
    const std::optional<SleepingCall> call = sleepingCall(pid);
    return call && call->number == SYS_recvmsg;
}

// Variables added to the child's environment; an empty value removes the variable.
using Environment = std::map<std::string, std::string>;

// How a child is started.
struct Launch {
    std::vector<std::string> argv; // the first is looked up in PATH
    Environment environment;
    std::filesystem::path out; // the file its output stream goes to; empty: /dev/null
    std::filesystem::path err; // the same for its error stream
    int outFd = -1;            // a descriptor for its output stream, in place of `out`
    int extraFd = -1;          // kept open in the child as descriptor 3
    std::optional<std::filesystem::path> workingFolder;
    std::optional<UnprivilegedUser> asUser;
};

// A child process in a process group of its own; the group is killed (if still running) and
// the child reaped with its owner. A child that cannot be set up as asked exits with 127.
class Process {
  public:
    explicit Process(Launch launch) {
        std::vector<char*> argv;
        for (std::string& arg : launch.argv) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("cannot fork");
        }
        if (pid_ == 0) {
            ::setpgid(0, 0);
            setUp(launch);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (!status_) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }

    bool running() { return !reaped(); }

    // The exit status once it ended within the (stretched) `limit`; a signal counts as 128 plus
    // its number, as in the shell.
    std::optional<int> exitWithin(std::chrono::milliseconds limit) {
        waitUntil([this] { return reaped(); }, limit);
        return status_;
    }

    // Sends `number` and waits for the end. With `wholeGroup`, the signal goes to every process
    // of its group at once, as a service manager sends it.
    std::optional<int> stop(int number = SIGTERM, bool wholeGroup = false) {
        ::kill(wholeGroup ? -pid_ : pid_, number);
        return exitWithin(std::chrono::seconds(10));
    }

  private:
    bool reaped() {
        int status = 0;
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_.has_value();
    }

    // In the child, before exec.
    static void setUp(const Launch& launch) {
        for (const auto& [name, value] : launch.environment) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        // Under the leak checker, keep its summary of suppressed leaks out of the error stream,
        // which the tests read line by line.
        if (const char* leakOptions = std::getenv("LSAN_OPTIONS")) {
            const std::string options = std::string(leakOptions) + ":print_suppressions=0";
            ::setenv("LSAN_OPTIONS", options.c_str(), 1);
        }
        // Writable by everyone, so that a child that drops to another user can still write.
        auto open = [](const std::filesystem::path& file) {
            return ::open(file.empty() ? "/dev/null" : file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                          0666);
        };
        const int out = launch.outFd >= 0 ? launch.outFd : open(launch.out);
        const int err = open(launch.err);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            (launch.extraFd >= 0 && ::dup2(launch.extraFd, 3) < 0) ||
            (launch.asUser && !dropPrivileges(*launch.asUser)) ||
            (launch.workingFolder && ::chdir(launch.workingFolder->c_str()) != 0)) {
            ::_exit(127);
        }
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace tirelo::testing
