#include "app/drawing/drawing_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_confinement.h"
#include "system/channel.h"
#include "system/sealed_file.h"
#include "toolkit/fonts_missing.h"

namespace tirelo {
namespace {

// A reply, from the child to the drawing process and from there to the asking process: the
// fault (none when a sealed memory file with the answer comes with it) and one line of text
// (the reason of a failure, or how the child was confined).
constexpr std::uint32_t replyMark = 0x31525754; // "TWR1"
constexpr std::size_t largestReply = 1024;
constexpr int channelSlot = 3; // where a child keeps its channel; 0 to 2 are /dev/null
// How long closing the service waits for the drawing process before killing it.
constexpr std::chrono::milliseconds endingLimit{900};

std::string encodeReply(DrawingFault fault, std::string_view text) {
    std::string bytes(2 * sizeof(std::uint32_t), '\0');
    const auto code = static_cast<std::uint32_t>(fault);
    std::memcpy(bytes.data(), &replyMark, sizeof replyMark);
    std::memcpy(bytes.data() + sizeof replyMark, &code, sizeof code);
    bytes.append(text.substr(0, largestReply - bytes.size()));
    return bytes;
}

struct Reply {
    DrawingFault fault = DrawingFault::malformed;
    std::string text;
};

std::optional<Reply> decodeReply(const std::string& bytes) {
    std::uint32_t mark = 0;
    std::uint32_t code = 0;
    if (bytes.size() < 2 * sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    std::memcpy(&mark, bytes.data(), sizeof mark);
    std::memcpy(&code, bytes.data() + sizeof mark, sizeof code);
    if (mark != replyMark || code > static_cast<std::uint32_t>(DrawingFault::gone)) {
        return std::nullopt;
    }
    return Reply{static_cast<DrawingFault>(code), bytes.substr(2 * sizeof(std::uint32_t))};
}

// ---- The child: one drawing, then it exits. ----

// Draws what the request asks for, reading the data files through `folder` (-1: there is no
// data folder now, so the empty state is drawn).
std::string drawAnswer(int folder, const DrawingOptions& options, DrawingSink::Takes takes) {
    const HostClock clock = [] { return std::chrono::system_clock::now(); };
    // Read through the folder opened before confining: the name is never looked up again, so a
    // link switched meanwhile cannot lead the reads elsewhere.
    const DataFolder data =
        DataFolder::at(folder >= 0 ? "/proc/self/fd/" + std::to_string(folder) : "/nonexistent");
    const TireloProvider provider(data, clock);
    AnswerCollector collector(takes);
    const Result<DrawingReport> report =
        drawWidgets(TireloWidgetBundle{}.body(provider).widgets(), options, collector, clock);
    if (!report) {
        throw std::runtime_error(report.reason());
    }
    collector.answer.reload = report->reloadDate;
    return encodeAnswer(collector.answer);
}

[[noreturn]] void replyAndExit(DrawingFault fault, std::string_view text, int file = -1) {
    (void)sendMessage(channelSlot, encodeReply(fault, text), file);
    ::_exit(0);
}

// The waiting child: holds nothing but its channel (and /dev/null as its standard streams),
// waits for a request, then opens the data folder as it is now, confines itself to it and the
// fonts, draws and answers.
[[noreturn]] void drawInChild(int channel, int nothing, const DrawingServiceSettings& settings,
                              bool first) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Both first moved above the slots, so that neither is overwritten by the other's move.
    const int movedChannel = ::fcntl(channel, F_DUPFD, channelSlot + 1);
    const int movedNothing = ::fcntl(nothing, F_DUPFD, channelSlot + 1);
    if (movedChannel < 0 || movedNothing < 0 || ::dup2(movedNothing, 0) < 0 ||
        ::dup2(movedNothing, 1) < 0 || ::dup2(movedNothing, 2) < 0 ||
        ::dup2(movedChannel, channelSlot) < 0) {
        ::_exit(1);
    }
    ::syscall(SYS_close_range, channelSlot + 1, ~0U, 0);
    Result<std::optional<Message>> request = receiveMessage(channelSlot, largestRequest);
    if (!request || !*request) {
        ::_exit(0); // the service is ending
    }
    const std::string& bytes = (*request)->bytes;
    if (bytes.empty()) {
        replyAndExit(DrawingFault::malformed, "malformed request");
    }
    const auto takes =
        bytes.back() == 'p' ? DrawingSink::Takes::pixels : DrawingSink::Takes::encodedFiles;
    const Result<DrawingOptions> options =
        decodeRequest(std::as_bytes(std::span(bytes.data(), bytes.size() - 1)));
    if (!options) {
        replyAndExit(DrawingFault::malformed, options.reason());
    }
    const auto asked = std::chrono::steady_clock::now();
    // O_PATH: the folder is only named, not read, by this descriptor; reads go through it.
    Descriptor folder(::open(settings.folder.folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const ConfinementResult confinement = confineDrawingChild(folder.get());
    // A kernel without Landlock draws as before; one that refused the rules does not draw.
    if (confinement.state == ConfinementState::refused) {
        replyAndExit(DrawingFault::confinementRefused, "not confined: " + confinement.detail);
    }
    const auto confined = std::chrono::steady_clock::now();
    try {
        const std::string answer = drawAnswer(folder.get(), *options, takes);
        const auto drawn = std::chrono::steady_clock::now();
        if (answer.size() > largestAnswer) {
            replyAndExit(DrawingFault::tooLarge, "answer too large");
        }
        Result<Descriptor> file = makeSealedFile("tirelo-widgets-drawing", answer);
        if (!file) {
            replyAndExit(DrawingFault::failed, file.reason());
        }
        std::string note;
        if (settings.verbose) {
            // The stages of this drawing, for --verbose and the figures.
            const auto ms = [](auto duration) {
                return std::to_string(std::chrono::duration<double, std::milli>(duration).count());
            };
            note = (first ? "drawing: " + confinement.describe() + "\n" : std::string()) +
                   "drawing: confined in " + ms(confined - asked) + " ms, drawn in " +
                   ms(drawn - confined) + " ms, answered in " +
                   ms(std::chrono::steady_clock::now() - drawn) + " ms";
        }
        replyAndExit(DrawingFault::none, note, file->get());
    } catch (const std::bad_alloc&) {
        replyAndExit(DrawingFault::failed, "out of memory");
    } catch (const std::exception& error) {
        replyAndExit(DrawingFault::failed, error.what());
    }
}

// ---- The drawing process ----

struct WaitingChild {
    pid_t pid = -1;
    Descriptor channel;
};

WaitingChild forkChild(int nothing, const DrawingServiceSettings& settings, bool first) {
    Result<Channel> channel = makeChannel();
    if (!channel) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        channel->one.reset();
        drawInChild(channel->other.get(), nothing, settings, first);
    }
    if (pid < 0) {
        return {};
    }
    return WaitingChild{pid, std::move(channel->one)};
}

// Reaps the children that have ended, without waiting for any.
void reapEnded(std::vector<pid_t>& ending) {
    std::erase_if(ending, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Waits up to 200 ms for a child whose channel closed to end, and reaps it.
bool waitUntilEnded(pid_t pid, int& status) {
    for (int i = 0; i < 100; ++i) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            return true;
        }
        ::usleep(2000);
    }
    return false;
}

std::string signalReason(int status) {
    if (WIFSIGNALED(status)) {
        return "stopped by signal " + std::to_string(WTERMSIG(status));
    }
    return "stopped without an answer";
}

// Hands one request to the waiting child and its reply on to the asking process. Returns false
// when the asking process is gone.
bool drawOnce(int client, const std::string& request, WaitingChild& child,
              const DrawingServiceSettings& settings, std::vector<pid_t>& ending) {
    const auto reply = [client](DrawingFault fault, const std::string& text, int file = -1) {
        return sendMessage(client, encodeReply(fault, text), file).ok();
    };
    if (child.pid < 0) {
        return reply(DrawingFault::failed, "cannot start a drawing");
    }
    const pid_t pid = child.pid;
    Descriptor channel = std::move(child.channel);
    child.pid = -1;
    const auto killChild = [pid] {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    };
    if (!sendMessage(channel.get(), request)) {
        // The child ended before it could take the request: say how.
        int status = 0;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return reply(DrawingFault::killed, signalReason(status));
    }
    const auto deadline = std::chrono::steady_clock::now() + settings.timeLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            killChild();
            return reply(DrawingFault::timeLimit,
                         "stopped after " + std::to_string(settings.timeLimit.count() / 1000) +
                             " s");
        }
        pollfd ready[] = {{channel.get(), POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(ready, 2, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
            killChild();
            return reply(DrawingFault::failed, "cannot wait for the drawing");
        }
        if (ready[1].revents & (POLLHUP | POLLERR)) {
            killChild(); // the asking process is gone or ending
            return false;
        }
        if (ready[1].revents & POLLIN) {
            // Another request before the answer: the asking process broke the protocol.
            killChild();
            return false;
        }
        if (ready[0].revents == 0) {
            continue;
        }
        Result<std::optional<Message>> got = receiveMessage(channel.get(), largestReply);
        if (!got || !*got) {
            // The channel closed, or broke, without an answer: a child that ended on its own
            // crashed or was killed; one still there sent what no child sends.
            int status = 0;
            const bool ended = waitUntilEnded(pid, status);
            if (!ended) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return reply(DrawingFault::malformed,
                             "malformed answer: " + (got ? "no reply" : got.reason()));
            }
            return reply(DrawingFault::killed, signalReason(status));
        }
        ending.push_back(pid);
        Message& message = **got;
        std::optional<Reply> decoded = decodeReply(message.bytes);
        if (!decoded) {
            return reply(DrawingFault::malformed, "malformed answer: unreadable reply");
        }
        if (decoded->fault != DrawingFault::none) {
            return reply(decoded->fault, decoded->text);
        }
        if (!message.file) {
            return reply(DrawingFault::malformed, "malformed answer: no memory file");
        }
        // The seals and the size are checked here too, so that nothing else is handed on.
        if (Result<MappedFile> mapped = mapSealedFile(message.file.get(), largestAnswer); !mapped) {
            return reply(DrawingFault::tooLarge,
                         "answer too large or unsealed: " + mapped.reason());
        }
        return reply(DrawingFault::none, decoded->text, message.file.get());
    }
}

void warmUp() {
    // The built-in sample, drawn once in memory, loads each face and shaping cache a drawing
    // needs, so that every child forked from here starts warm.
    DrawingOptions options;
    options.request = WidgetRequest::placeholder;
    options.scale = 2;
    // In pixels: the faces, shaping and glyph caches are the same as for files, without the
    // time of encoding a picture nobody reads.
    AnswerCollector collector(DrawingSink::Takes::pixels);
    const HostClock clock = [] { return std::chrono::system_clock::now(); };
    (void)drawWidgets(TireloWidgetBundle{}.body().widgets(), options, collector, clock);
}

} // namespace

[[noreturn]] void serveDrawings(int socket, const DrawingServiceSettings& settings) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A stop signal sent to the whole process group must not end the drawing before the asking
    // process: it decides when to end, by closing its end of the socket.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    try {
        prepareForConfinement();
        warmUp();
    } catch (const std::exception& error) {
        (void)sendMessage(socket, encodeReply(DrawingFault::failed, error.what()));
        ::_exit(1);
    }
    // The children's standard streams, opened while writing is still allowed.
    const Descriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // This process reads no untrusted file; it may write none and reach no network.
    ConfinementPlan plan;
    plan.restrictReads = false;
    (void)confineProcess(plan);
    if (!sendMessage(socket, encodeReply(DrawingFault::none, "ready"))) {
        ::_exit(0);
    }
    std::vector<pid_t> ending;
    bool first = true;
    WaitingChild child = forkChild(nothing.get(), settings, first);
    for (;;) {
        reapEnded(ending);
        pollfd ready{socket, POLLIN, 0};
        // While children are ending, wake now and then to reap them.
        const int count = ::poll(&ready, 1, ending.empty() ? -1 : 20);
        if (count <= 0) {
            continue;
        }
        Result<std::optional<Message>> request = receiveMessage(socket, largestRequest + 1);
        if (request && !*request) {
            break; // the asking process closed its end
        }
        if (!request || (*request)->file) {
            if (!sendMessage(socket, encodeReply(DrawingFault::malformed, "malformed request"))) {
                break;
            }
            continue;
        }
        if (!drawOnce(socket, (*request)->bytes, child, settings, ending)) {
            break;
        }
        first = false;
        child = forkChild(nothing.get(), settings, first);
    }
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        ending.push_back(child.pid);
    }
    for (pid_t pid : ending) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::_exit(0);
}

Result<DrawingService> DrawingService::waitUntilReady(Descriptor socket, pid_t process) {
    Result<std::optional<Message>> ready = receiveMessage(socket.get(), largestReply);
    std::optional<Reply> reply =
        ready && *ready ? decodeReply((*ready)->bytes) : std::optional<Reply>{};
    if (!reply || reply->fault != DrawingFault::none) {
        socket.reset();
        while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
        }
        return Failure{reply ? reply->text : "the drawing process did not start"};
    }
    return DrawingService(std::move(socket), process);
}

Result<DrawingService> DrawingService::start(const DrawingServiceSettings& settings) {
    Result<Channel> channel = makeChannel();
    if (!channel) {
        return Failure{"cannot start drawing: " + channel.reason()};
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t process = ::fork();
    if (process < 0) {
        return Failure{"cannot start drawing: " + errorText(errno)};
    }
    if (process == 0) {
        channel->one.reset();
        if (::getppid() != parent) {
            ::_exit(0);
        }
        serveDrawings(channel->other.get(), settings);
    }
    channel->other.reset();
    return waitUntilReady(std::move(channel->one), process);
}

Result<DrawingService> DrawingService::launch(const std::filesystem::path& program,
                                              const DrawingServiceSettings& settings) {
    Result<Channel> channel = makeChannel();
    if (!channel) {
        return Failure{"cannot start drawing: " + channel.reason()};
    }
    std::vector<std::string> arguments{program.string(), "drawing-service", "--socket",
                                       std::to_string(channelSlot)};
    if (!settings.folder.isHome()) {
        arguments.insert(arguments.end(), {"--data-dir", settings.folder.folder().string()});
    }
    if (settings.verbose) {
        arguments.emplace_back("--verbose");
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t process = ::fork();
    if (process < 0) {
        return Failure{"cannot start drawing: " + errorText(errno)};
    }
    if (process == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent || ::dup2(channel->other.get(), channelSlot) < 0) {
            ::_exit(127);
        }
        // Only the socket and the standard streams cross into the new program.
        ::syscall(SYS_close_range, channelSlot + 1, ~0U, 0);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    channel->other.reset();
    return waitUntilReady(std::move(channel->one), process);
}

DrawingService::DrawingService(DrawingService&& other) noexcept
    : socket_(std::move(other.socket_)), process_(std::exchange(other.process_, -1)),
      pending_(other.pending_), fault_(other.fault_), note_(std::move(other.note_)) {}

DrawingService::~DrawingService() {
    socket_.reset(); // the drawing process ends, with its child, when it sees the socket closed
    if (process_ <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + endingLimit;
    while (::waitpid(process_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(process_, SIGKILL);
            while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        ::usleep(2000);
    }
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
    const auto failed = [this](DrawingFault fault, std::string reason) {
        fault_ = fault;
        return Failure{std::move(reason)};
    };
    note_.clear();
    Result<std::optional<Message>> got = receiveMessage(socket_.get(), largestReply);
    const bool asked = std::exchange(pending_, false);
    if (got && !*got) {
        return failed(DrawingFault::gone, "the drawing process is gone");
    }
    if (!asked) {
        return failed(DrawingFault::malformed, "malformed answer: nothing was asked");
    }
    if (!got) {
        return failed(DrawingFault::malformed, "malformed answer: " + got.reason());
    }
    Message& message = **got;
    const std::optional<Reply> reply = decodeReply(message.bytes);
    if (!reply) {
        return failed(DrawingFault::malformed, "malformed answer: unreadable reply");
    }
    if (reply->fault != DrawingFault::none) {
        return failed(reply->fault, reply->text);
    }
    note_ = reply->text;
    if (!message.file) {
        return failed(DrawingFault::malformed, "malformed answer: no memory file");
    }
    Result<MappedFile> mapped = mapSealedFile(message.file.get(), largestAnswer);
    if (!mapped) {
        return failed(DrawingFault::tooLarge, "answer too large or unsealed: " + mapped.reason());
    }
    Result<DrawingAnswer> answer = decodeAnswer(mapped->bytes());
    if (!answer) {
        return failed(DrawingFault::malformed, answer.reason());
    }
    fault_ = DrawingFault::none;
    return answer;
}

} // namespace tirelo
