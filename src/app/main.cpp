// The program's front: it links the C library alone. `desktop` goes straight on to the desktop
// host's executable, so starting the widgets loads none of the 34 drawing libraries (cairo,
// HarfBuzz, FreeType, ICU and what they bring); every other command is in the commands module,
// loaded here into this same process.

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/commands/desktop_exec.h"

#ifndef TIRELO_DESKTOP_PROGRAM
#error "TIRELO_DESKTOP_PROGRAM must be defined by the build"
#endif
#ifndef TIRELO_COMMANDS_MODULE
#error "TIRELO_COMMANDS_MODULE must be defined by the build"
#endif

namespace {

constexpr const char* programName = "tirelo-widgets";

// `relative` from the folder of this program (the same in the build tree and once installed),
// into `path`; false when this program's own path cannot be read or the result is too long.
bool besideThisProgram(const char* relative, char (&path)[PATH_MAX]) {
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) {
        return false;
    }
    path[length] = '\0'; // readlink does not end what it writes
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return false;
    }
    slash[1] = '\0';
    return std::strlen(path) + std::strlen(relative) < sizeof path &&
           std::strcat(path, relative) != nullptr;
}

int startDesktopHost(char** argv) {
    char program[PATH_MAX];
    if (!besideThisProgram(TIRELO_DESKTOP_PROGRAM, program)) {
        std::fprintf(stderr, "%s: cannot find the desktop host: %s\n", programName,
                     std::strerror(errno != 0 ? errno : ENAMETOOLONG));
        return 2;
    }
    argv[0] = const_cast<char*>(programName);
    tirelo::execDesktopHost(program, argv);
    std::fprintf(stderr, "%s: cannot start the desktop host %s: %s\n", programName, program,
                 std::strerror(errno));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "desktop") == 0) {
        return startDesktopHost(argv);
    }
    char module[PATH_MAX];
    void* commands = besideThisProgram(TIRELO_COMMANDS_MODULE, module)
                         ? ::dlopen(module, RTLD_LAZY | RTLD_LOCAL)
                         : nullptr;
    auto* run =
        commands != nullptr
            ? reinterpret_cast<int (*)(int, char**)>(::dlsym(commands, "tirelo_widgets_run"))
            : nullptr;
    if (run == nullptr) {
        const char* reason = ::dlerror();
        std::fprintf(stderr, "%s: cannot load its commands: %s\n", programName,
                     reason != nullptr ? reason : "its own path is unreadable");
        return 2;
    }
    return run(argc, argv);
}
