/*
 * Turns the arguments into one command run and an exit status. runCommandLine wraps run in
 * handlers, so an exception ends as an error message and exitFailure. run registers the commands,
 * lets the parser pick one and then calls the work left in ChosenCommand. Parsing and running are
 * separate steps, so a usage error stops before the command's work begins.
 */
#include "app/command_line.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/gallery_command.h"
#include "app/watch_command.h"

#ifndef TIRELO_VERSION
#error "TIRELO_VERSION must be defined by the build"
#endif

namespace tirelo {
namespace {

// The commands, in the order `--help` lists them.
void addCommands(CLI::App& app, ChosenCommand& chosen) {
    addRenderCommand(app, chosen);
    addListCommand(app, chosen);
    addCheckCommand(app, chosen);
    addSampleCommand(app, chosen);
    addWatchCommand(app, chosen);
    addGalleryCommand(app, chosen);
    addDesktopCommand(app, chosen);
}

// `render` is the default command: with no command, or with options only, the arguments go to
// it. The program's own --help and --version stay the program's.
std::vector<std::string> withDefaultCommand(std::vector<std::string> args) {
    if (!args.empty()) {
        const std::string& first = args.front();
        if (first == "-h" || first == "--help" || first == "--version") {
            return args;
        }
        if (!first.starts_with("-")) {
            return args; // a command, or a mistake that the parser names
        }
    }
    // So `--scale 2` is parsed as `render --scale 2`, and an empty list becomes `render` alone.
    args.insert(args.begin(), "render");
    return args;
}

int run(int argc, const char* const* argv, const CommandOutput& io) {
    CLI::App app("Draws the Tirelo desktop widgets from the snapshot the Tirelo application "
                 "writes.",
                 std::string(programName));
    app.set_version_flag("--version", std::string(programName) + " " + TIRELO_VERSION);
    app.require_subcommand(0, 1);
    // The command's name is added only for a failing subcommand: the program itself has no parent.
    // A wrong option to `check` is thus reported with both names in front.
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        std::string where(programName);
        if (failed != nullptr && failed->get_parent() != nullptr) {
            where += " " + failed->get_name();
        }
        return where + ": " + error.what() + " (see --help)\n";
    });

    ChosenCommand chosen;
    addCommands(app, chosen);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    args = withDefaultCommand(std::move(args));
    // The parser takes its arguments last first.
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, io.out, io.err);
        // Help and version also arrive as exceptions, with status 0. The parser's own error
        // numbers are folded into exitFailure.
        return status == 0 ? exitSuccess : exitFailure;
    }
    // A line without a command passes require_subcommand(0, 1), and calling an empty std::function
    // would throw.
    if (!chosen.run) {
        reportError(io, "no command given (see --help)");
        return exitFailure;
    }
    return chosen.run(io);
}

} // namespace

void reportError(const CommandOutput& io, std::string_view message) {
    io.err << programName << ": " << message << '\n' << std::flush;
}

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const CommandOutput io{out, err};
    try {
        // std::bad_alloc derives from std::exception, so its handler has to come first.
        return run(argc, argv, io);
    } catch (const std::bad_alloc&) {
        reportError(io, "out of memory");
    } catch (const std::exception& error) {
        reportError(io, error.what());
    } catch (...) {
        reportError(io, "an unexpected error stopped the program");
    }
    return exitFailure;
}

} // namespace tirelo
