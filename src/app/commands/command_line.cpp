/*
 * Parses a command line, checks it again by stricter rules, and runs the chosen command. Both
 * runCommandLine overloads end in run, the shorter one passing this file's own list of commands.
 * Parsing fires the chosen subcommand's callback, which stores its work in ChosenCommand; run
 * calls that work only after checkUsage has passed. The exit status is the command's own, or
 * exitFailure when the line is unusable or an exception escapes.
 */
#include "app/commands/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/gallery_command.h"
#include "app/commands/watch_command.h"
#include "base/result.h"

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
    addDesktopLauncher(app, chosen);
    addDrawingServiceCommand(app, chosen);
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
    // With no arguments this gives `render` alone; `--data-dir d` gives `render --data-dir d`. An
    // empty first argument has no dash and was returned above unchanged.
    args.insert(args.begin(), "render");
    return args;
}

// What the parser lets through but the commands cannot take: arguments nobody takes, and
// options given an empty value ("--scale ''"), which the parser skips checking.
Status checkUsage(const CLI::App& app) {
    // The program comes first, so its own stray arguments are reported before the command's.
    // Without a filter, get_subcommands() gives the commands found on the line, not all registered
    // ones.
    std::vector<const CLI::App*> parsed{&app};
    for (const CLI::App* command : app.get_subcommands()) {
        parsed.push_back(command);
    }
    for (const CLI::App* command : parsed) {
        if (command->get_prefix_command()) {
            continue; // its arguments are another program's to check
        }
        const std::string where = command == &app
                                      ? std::string(programName)
                                      : std::string(programName) + " " + command->get_name();
        // `gallery x y` gives "tirelo-widgets gallery: unexpected arguments x y"; a single extra
        // gives the singular.
        if (const std::vector<std::string> extras = command->remaining(); !extras.empty()) {
            std::string list;
            for (const std::string& extra : extras) {
                list += (list.empty() ? "" : " ") + extra;
            }
            return Failure{where + ": unexpected argument" + (extras.size() > 1 ? "s " : " ") +
                           list};
        }
        for (const CLI::Option* option : command->get_options()) {
            // Flags take no value (type size 0), and an option not given has nothing to check.
            if (option->get_type_size() == 0 || option->count() == 0) {
                continue;
            }
            for (const std::string& value : option->results()) {
                if (value.empty()) {
                    return Failure{where + ": " + option->get_name() +
                                   ": an empty value is not allowed"};
                }
            }
        }
    }
    return {};
}

int run(int argc, const char* const* argv, const CommandOutput& io,
        const AddCommands& addCommands) {
    CLI::App app("Draws the Tirelo desktop widgets from the snapshot the Tirelo application "
                 "writes.",
                 std::string(programName));
    app.set_version_flag("--version", std::string(programName) + " " + TIRELO_VERSION);
    app.require_subcommand(0, 1);
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        std::string where(programName);
        if (failed != nullptr && failed->get_parent() != nullptr) {
            where += " " + failed->get_name();
        }
        // Parser messages can quote what the user typed, so oneLine is applied to them before the
        // real line break is added.
        return oneLine(where + ": " + error.what()) + " (see --help)\n";
    });

    // The callbacks keep a reference to this, so it must live until parse has returned.
    ChosenCommand chosen;
    addCommands(app, chosen);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    args = withDefaultCommand(std::move(args));
    // Arguments nobody takes are reported here, in the order given.
    app.allow_extras();
    // An empty filter gives every registered command. They took over the program's setting when
    // they were created, so the call above comes too late for them.
    for (CLI::App* command : app.get_subcommands({})) {
        command->allow_extras();
    }
    // The parser takes its arguments last first.
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, io.out, io.err);
        // Help and version end parsing by an exception too, with status 0; the parser's other
        // codes all become exitFailure.
        return status == 0 ? exitSuccess : exitFailure;
    }
    // Checked after parsing but before the work, so a bad line has no effect beyond its message.
    if (Status usage = checkUsage(app); !usage) {
        io.err << oneLine(usage.reason()) << " (see --help)\n" << std::flush;
        return exitFailure;
    }
    if (!chosen.run) {
        reportError(io, "no command given (see --help)");
        return exitFailure;
    }
    return chosen.run(io);
}

} // namespace

void reportError(const CommandOutput& io, std::string_view message) {
    io.err << programName << ": " << oneLine(message) << '\n' << std::flush;
}

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return runCommandLine(argc, argv, out, err, addCommands);
}

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   const AddCommands& addCommands) {
    // Compared by address: only std::cout itself gets the descriptor, so a caller passing a string
    // stream gets -1.
    const CommandOutput io{out, err, &out == &std::cout ? STDOUT_FILENO : -1};
    try {
        return run(argc, argv, io, addCommands);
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
