// `tirelo-widgets desktop`: the desktop host is a program of its own, so that the drawing
// commands never load GTK. This command replaces the process with it (same process id, so a
// service manager or a shell sees one program), passing every argument on. The program's front
// (main.cpp) does the same before loading the commands; this one serves the command line run
// in process.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/desktop_exec.h"

#ifndef TIRELO_DESKTOP_PROGRAM
#error "TIRELO_DESKTOP_PROGRAM must be defined by the build"
#endif

namespace tirelo {
namespace {

// The desktop host's executable: TIRELO_DESKTOP_PROGRAM is its path relative to the folder of
// this program, the same in the build tree and once installed.
std::filesystem::path desktopProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / TIRELO_DESKTOP_PROGRAM).lexically_normal();
}

int launchDesktop(const std::vector<std::string>& arguments, const CommandOutput& io) {
    const std::filesystem::path program = desktopProgram();
    std::vector<std::string> argv{std::string(programName), "desktop"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    io.out.flush();
    io.err.flush();
    execDesktopHost(program.c_str(), pointers.data());
    reportError(io,
                "cannot start the desktop host " + program.string() + ": " + std::strerror(errno));
    return exitFailure;
}

} // namespace

void addDesktopLauncher(CLI::App& app, ChosenCommand& chosen) {
    CLI::App* command = app.add_subcommand("desktop", std::string(desktopDescription));
    // Every argument, --help included, is the desktop host's to read.
    command->prefix_command();
    command->set_help_flag();
    command->callback([&chosen, command] {
        chosen.run = [arguments = command->remaining()](const CommandOutput& io) {
            return launchDesktop(arguments, io);
        };
    });
}

} // namespace tirelo
