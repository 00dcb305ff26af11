#include "app/drawing/drawing_service.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "app/drawing/drawing_reply.h"
#include "system/channel.h"
#include "system/sealed_file.h"

namespace tirelo {
namespace {

// How long closing the service waits for the drawing process before killing it.
constexpr std::chrono::milliseconds endingLimit{900};

} // namespace

Result<DrawingService> DrawingService::start(const DrawingServer& server, Readiness readiness) {
    Result<Channel> channel = makeChannel();
    if (!channel) {
        return Failure{Code::gone, "cannot start drawing: " + channel.reason()};
    }
    // What the streams hold would otherwise be written twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    Result<ChildProcess> process = ChildProcess::fork([&] {
        // The drawing process ends with the asking one, even one that ended before this line.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(0);
        }
        channel->one.reset();
        server(channel->other.get());
    });
    if (!process) {
        return process.error().within("cannot start drawing: ");
    }
    channel->other.reset();
    DrawingService service(std::move(channel->one), std::move(process).value());
    service.awaitingReady_ = true;
    if (readiness == Readiness::toldLater) {
        return service;
    }
    if (const Status ready = service.takeReady(); !ready) {
        return ready.error();
    }
    return service;
}

Status DrawingService::takeReady() {
    awaitingReady_ = false;
    Result<std::optional<Message>> ready = receiveMessage(socket_.get(), largestReply);
    std::optional<Reply> reply =
        ready && *ready ? decodeReply((*ready)->bytes) : std::optional<Reply>{};
    if (reply && !reply->failure) {
        return {};
    }
    // It could not start, and ends (or has ended) by itself.
    const std::string ended = end();
    if (!reply) {
        return Failure{Code::gone, "the drawing process " + ended};
    }
    return Failure{*reply->failure, reply->text};
}

DrawingServer servedHere(const DrawingServiceSettings& settings) {
    return [settings](int socket) { serveDrawings(socket, settings); };
}

DrawingServer servedBy(const std::filesystem::path& program,
                       const DrawingServiceSettings& settings) {
    // Made before any fork: the forked child only calls what is safe after it, even in a
    // process that has started threads since.
    struct Command {
        std::vector<std::string> arguments;
        std::vector<char*> pointers;
    };
    auto command = std::make_shared<Command>();
    command->arguments = {program.string(), "drawing-service", "--socket",
                          std::to_string(channelSlot)};
    if (!settings.folder.isHome()) {
        command->arguments.insert(command->arguments.end(),
                                  {"--data-dir", settings.folder.folder().string()});
    }
    if (settings.verbose) {
        command->arguments.emplace_back("--verbose");
    }
    for (std::string& argument : command->arguments) {
        command->pointers.push_back(argument.data());
    }
    command->pointers.push_back(nullptr);
    return [command](int socket) {
        if (::dup2(socket, channelSlot) < 0) {
            return;
        }
        // Only the socket and the standard streams cross into the new program.
        ::syscall(SYS_close_range, channelSlot + 1, ~0U, 0);
        ::execv(command->pointers[0], command->pointers.data());
    };
}

DrawingService::DrawingService(DrawingService&& other) noexcept
    : socket_(std::move(other.socket_)), process_(std::move(other.process_)),
      awaitingReady_(other.awaitingReady_), pending_(other.pending_),
      note_(std::move(other.note_)) {
    other.process_.reset();
}

std::string DrawingService::end() {
    socket_.reset(); // the drawing process ends, with its child, when it sees the socket closed
    if (!process_) {
        return "";
    }
    std::optional<int> status = process_->waitUntil(ChildProcess::Clock::now() + endingLimit);
    if (!status) {
        status = process_->kill();
    }
    process_.reset();
    return howItEnded(*status);
}

bool DrawingService::request(const DrawingOptions& options, DrawingSink::Takes takes) {
    if (pending_ || !socket_) {
        return false;
    }
    // The last byte says what the answer holds: pixels or files.
    std::string bytes = encodeRequest(options);
    bytes += takes == DrawingSink::Takes::pixels ? 'p' : 'f';
    if (!sendMessage(socket_.get(), bytes)) {
        return false;
    }
    pending_ = true;
    return true;
}

Result<DrawingAnswer> DrawingService::finish() {
    const auto failed = [](Code code, std::string reason) {
        return Failure{code, std::move(reason)};
    };
    note_.clear();
    Result<std::optional<Message>> got = receiveMessage(socket_.get(), largestReply);
    const bool asked = std::exchange(pending_, false);
    if (got && !*got) {
        return failed(Code::gone, "the drawing process is gone");
    }
    if (!asked) {
        return failed(Code::malformed, "malformed answer: nothing was asked");
    }
    if (!got) {
        return failed(Code::malformed, "malformed answer: " + got.reason());
    }
    Message& message = **got;
    const std::optional<Reply> reply = decodeReply(message.bytes);
    if (!reply) {
        return failed(Code::malformed, "malformed answer: unreadable reply");
    }
    if (reply->failure) {
        return failed(*reply->failure, reply->text);
    }
    note_ = reply->text;
    if (!message.file) {
        return failed(Code::malformed, "malformed answer: no memory file");
    }
    Result<MappedFile> mapped = mapSealedFile(message.file.get(), largestAnswer);
    if (!mapped) {
        return failed(Code::tooLarge, "answer too large or unsealed: " + mapped.reason());
    }
    // The pictures stay in the mapping, which the answer's pixels keep.
    auto kept = std::make_shared<const MappedFile>(std::move(mapped).value());
    Result<DrawingAnswer> answer = decodeAnswer(kept->bytes(), kept);
    if (!answer) {
        return failed(Code::malformed, answer.reason());
    }
    return answer;
}

} // namespace tirelo
