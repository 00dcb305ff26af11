#include "app/drawing/drawing_service.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const bool stopped = signal == SIGKILL || signal == SIGTERM || signal == SIGINT;
        return std::string(stopped ? "was killed" : "crashed") + " (signal " +
               std::to_string(signal) + ")";
    }
    return "ended (status " + std::to_string(WEXITSTATUS(status)) + ")";
}

Status DrawingService::takeReady() {
    awaitingReady_ = false;
    Result<std::optional<Message>> ready = receiveMessage(socket_.get(), largestReply);
    std::optional<Reply> reply =
        ready && *ready ? decodeReply((*ready)->bytes) : std::optional<Reply>{};
    if (!reply) {
        return Failure{Code::gone, ""};
    }
    if (reply->failure) {
        return Failure{*reply->failure, reply->text};
    }
    return {};
}

Result<DrawingService> DrawingService::startProcess(const std::function<void(Channel&)>& inChild) {
    Result<Channel> channel = makeChannel();
    if (!channel) {
        return Failure{Code::gone, "cannot start drawing: " + channel.reason()};
    }
    // What the streams hold would otherwise be written twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t process = ::fork();
    if (process < 0) {
        return Failure{Code::gone, "cannot start drawing: " + errorText(errno)};
    }
    if (process == 0) {
        // The drawing process ends with the asking one, even one that ended before this line.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(0);
        }
        inChild(*channel);
        ::_exit(127);
    }
    channel->other.reset();
    return DrawingService(std::move(channel->one), process);
}

Result<DrawingService> DrawingService::start(const DrawingServiceSettings& settings) {
    Result<DrawingService> service = startProcess([&settings](Channel& channel) {
        channel.one.reset();
        serveDrawings(channel.other.get(), settings);
    });
    if (!service) {
        return service;
    }
    if (const Status ready = service->takeReady(); !ready) {
        const std::string ended = service->end();
        return ready.reason().empty() ? Failure{Code::gone, "the drawing process " + ended}
                                      : ready.error();
    }
    return service;
}

Result<DrawingService> DrawingService::launch(const std::filesystem::path& program,
                                              const DrawingServiceSettings& settings) {
    std::vector<std::string> arguments{program.string(), "drawing-service", "--socket",
                                       std::to_string(channelSlot)};
    if (!settings.folder.isHome()) {
        arguments.insert(arguments.end(), {"--data-dir", settings.folder.folder().string()});
    }
    if (settings.verbose) {
        arguments.emplace_back("--verbose");
    }
    // Made before the fork: the child only calls what is safe after it.
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    Result<DrawingService> service = startProcess([&pointers](Channel& channel) {
        if (::dup2(channel.other.get(), channelSlot) < 0) {
            return;
        }
        // Only the socket and the standard streams cross into the new program.
        ::syscall(SYS_close_range, channelSlot + 1, ~0U, 0);
        ::execv(pointers[0], pointers.data());
    });
    if (service) {
        service->awaitingReady_ = true;
    }
    return service;
}

DrawingService::DrawingService(DrawingService&& other) noexcept
    : socket_(std::move(other.socket_)), process_(std::exchange(other.process_, -1)),
      awaitingReady_(other.awaitingReady_), pending_(other.pending_),
      note_(std::move(other.note_)) {}

std::string DrawingService::end() {
    socket_.reset(); // the drawing process ends, with its child, when it sees the socket closed
    const pid_t process = std::exchange(process_, -1);
    if (process <= 0) {
        return "";
    }
    const auto deadline = std::chrono::steady_clock::now() + endingLimit;
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(process, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(process, SIGKILL);
            while ((reaped = ::waitpid(process, &status, 0)) < 0 && errno == EINTR) {
            }
            break;
        }
        ::usleep(2000);
    }
    return reaped == process ? howItEnded(status) : "";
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
