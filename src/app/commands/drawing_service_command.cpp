// `drawing-service`, not listed in the help: the drawing process of `desktop`, started by the
// desktop host's executable as a fresh image of this program (which links no desktop toolkit),
// with its socket as an inherited descriptor.

#include <sys/socket.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "app/commands/watch_command.h"
#include "app/drawing/drawing_service.h"

namespace tirelo {
namespace {

struct ServiceSettings {
    int socket = -1;
    std::optional<std::string> dataDir;
    bool verbose = false;
};

int runService(const ServiceSettings& settings, const CommandOutput& io) {
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(settings.socket, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
        type != SOCK_SEQPACKET) {
        reportError(io, "drawing-service: --socket is not a message socket");
        return exitFailure;
    }
    DrawingServiceSettings service;
    service.folder = settings.dataDir ? DataFolder::at(*settings.dataDir) : DataFolder{};
    service.verbose = settings.verbose;
    serveDrawings(settings.socket, service);
}

} // namespace

void addDrawingServiceCommand(CLI::App& app, ChosenCommand& chosen) {
    auto settings = std::make_shared<ServiceSettings>();
    CLI::App* command = app.add_subcommand("drawing-service", "The drawing process of desktop");
    command->group(""); // internal: not listed
    command->add_option("--socket", settings->socket, "The inherited socket")->required();
    command->add_option("--data-dir", settings->dataDir, "The data folder");
    command->add_flag("--verbose", settings->verbose, "Say how each drawing is confined");
    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runService(*settings, io); };
    });
}

} // namespace tirelo
