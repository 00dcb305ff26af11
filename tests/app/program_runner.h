#pragma once

// Runs the real program as a child process, as a user would, and collects what it says.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "timeline/temp_folder.h"

namespace tirelo::testing {

struct ProgramResult {
    int status = -1; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline ProgramResult runProgram(const std::vector<std::string>& args,
                                const std::filesystem::path& workingFolder) {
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
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(workingFolder.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    ProgramResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readText(outFile);
    result.err = readText(errFile);
    return result;
}

} // namespace tirelo::testing
