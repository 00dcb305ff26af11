#pragma once

// Runs the real program as a child process with a time limit, optionally as another user, and
// collects what it says. A child still running at the limit is killed and reported as hung.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reliability/deadline.h"
#include "timeline/temp_folder.h"

namespace tirelo::testing {

struct ChildResult {
    int status = -1; // the exit status, or -1 when the program did not exit normally
    bool hung = false;
    std::string out;
    std::string err;
};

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

inline ChildResult runProgramWithin(const std::vector<std::string>& args,
                                    const std::filesystem::path& workingFolder,
                                    std::chrono::seconds limit = hangLimit,
                                    std::optional<UnprivilegedUser> asUser = std::nullopt) {
    TempFolder captures;
    const std::filesystem::path outFile = captures / "stdout";
    const std::filesystem::path errFile = captures / "stderr";
    std::vector<std::string> argv{TIRELO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);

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
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            (asUser && !dropPrivileges(*asUser)) || ::chdir(workingFolder.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }

    ChildResult result;
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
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
    result.out = readText(outFile);
    result.err = readText(errFile);
    return result;
}

} // namespace tirelo::testing
