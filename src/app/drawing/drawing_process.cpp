// The drawing process of the drawing service: warm, single-threaded, writing nothing; it hands
// each request to the child waiting, the child's reply on, and forks the next child at once.

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_child.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/drawing_reply.h"
#include "app/drawing/drawing_service.h"
#include "system/channel.h"
#include "system/sealed_file.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

// How long a child whose channel closed without an answer may take to end.
constexpr std::chrono::milliseconds endingChildLimit{200};

struct WaitingChild {
    std::optional<ChildProcess> process;
    Descriptor channel;
};

WaitingChild forkChild(int nothing, const DrawingServiceSettings& settings, bool first) {
    Result<Channel> channel = makeChannel();
    if (!channel) {
        return {};
    }
    Result<ChildProcess> process = ChildProcess::fork([&] {
        channel->one.reset();
        drawInChild(channel->other.get(), nothing, settings, first);
    });
    if (!process) {
        return {};
    }
    return WaitingChild{std::move(process).value(), std::move(channel->one)};
}

std::string lostReason(int status) {
    return "the drawing process " + howItEnded(status);
}

// Hands one request to the waiting child and its reply on to the asking process. Returns false
// when the asking process is gone.
bool drawOnce(int client, const std::string& request, WaitingChild& child,
              const DrawingServiceSettings& settings, std::vector<ChildProcess>& ending) {
    const auto reply = [client](std::optional<Code> failure, const std::string& text,
                                int file = -1) {
        return sendMessage(client, encodeReply(failure, text), file).ok();
    };
    if (!child.process) {
        return reply(Code::failed, "cannot start a drawing");
    }
    // A face whose file changed would draw from stale glyphs and caches, or fault where the file
    // was cut short: the asking process starts a drawing process that opens the fonts anew.
    if (Status fonts = fontFilesUnchanged(); !fonts) {
        return reply(Code::fonts, fonts.reason());
    }
    ChildProcess process = std::move(*child.process);
    child.process.reset();
    const Descriptor channel = std::move(child.channel);
    if (!sendMessage(channel.get(), request)) {
        // The child ended before it could take the request: say how.
        return reply(Code::killed, lostReason(process.kill()));
    }
    const auto deadline = ChildProcess::Clock::now() + settings.timeLimit;
    pollfd others[] = {{channel.get(), POLLIN, 0}, {client, POLLIN, 0}};
    const std::optional<int> ended = process.waitWith(others, deadline);
    if (others[1].revents & (POLLHUP | POLLERR)) {
        process.kill(); // the asking process is gone or ending
        return false;
    }
    if (others[1].revents & POLLIN) {
        // Another request before the answer: the asking process broke the protocol.
        process.kill();
        return false;
    }
    if (!ended && others[0].revents == 0) {
        process.kill();
        if (ChildProcess::Clock::now() < deadline) {
            return reply(Code::failed, "cannot wait for the drawing");
        }
        return reply(Code::timeLimit,
                     "stopped after " + std::to_string(settings.timeLimit.count() / 1000) + " s");
    }
    // The child answered or ended: a reply it sent before it ended is in the channel.
    Result<std::optional<Message>> got = receiveMessage(channel.get(), largestReply);
    if (!got || !*got) {
        // The channel closed, or broke, without an answer: a child that ended on its own
        // crashed or was killed; one still there sent what no child sends.
        const std::optional<int> status =
            ended ? ended : process.waitUntil(ChildProcess::Clock::now() + endingChildLimit);
        if (!status) {
            process.kill();
            return reply(Code::malformed, "malformed answer: " + (got ? "no reply" : got.reason()));
        }
        return reply(Code::killed, lostReason(*status));
    }
    // It ends by itself once it has answered: reaped when it has, never waited for.
    ending.push_back(std::move(process));
    Message& message = **got;
    std::optional<Reply> decoded = decodeReply(message.bytes);
    if (!decoded) {
        return reply(Code::malformed, "malformed answer: unreadable reply");
    }
    if (decoded->failure) {
        return reply(decoded->failure, decoded->text);
    }
    if (!message.file) {
        return reply(Code::malformed, "malformed answer: no memory file");
    }
    // The seals and the size are checked here too, so that nothing else is handed on.
    if (Result<MappedFile> mapped = mapSealedFile(message.file.get(), largestAnswer); !mapped) {
        return reply(Code::tooLarge, "answer too large or unsealed: " + mapped.reason());
    }
    return reply(std::nullopt, decoded->text, message.file.get());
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
    const auto refuse = [socket](Code code, const std::string& reason) {
        (void)sendMessage(socket, encodeReply(code, reason));
        ::_exit(1);
    };
    // Only the fonts can fail here.
    if (Status prepared = prepareForConfinement(); !prepared) {
        refuse(Code::fonts, prepared.reason());
    }
    warmUp();
    // The warm-up's freed pictures go back to the kernel: kept, they would be written memory
    // shared with every child, and a child writing there copies each page first.
    ::malloc_trim(0);
    // The children's standard streams, opened while writing is still allowed.
    const Descriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // This process reads no untrusted file; it may write none and reach no network. A kernel
    // without Landlock draws as before; one that refused the rules does not, as a child would
    // not.
    ConfinementPlan plan;
    plan.restrictReads = false;
    if (const ConfinementResult confined = confineProcess(plan);
        confined.state == ConfinementState::refused) {
        refuse(Code::notConfined, "not confined: " + confined.detail);
    }
    if (!sendMessage(socket, encodeReply(std::nullopt, "ready"))) {
        ::_exit(0);
    }
    std::vector<ChildProcess> ending; // children that answered and end by themselves
    bool first = true;
    WaitingChild child = forkChild(nothing.get(), settings, first);
    for (;;) {
        // Waits for a request, and reaps each answered child as it ends.
        std::vector<pollfd> ready{{socket, POLLIN, 0}};
        for (const ChildProcess& answered : ending) {
            ready.push_back({answered.descriptor(), POLLIN, 0});
        }
        if (::poll(ready.data(), ready.size(), -1) <= 0) {
            continue;
        }
        std::erase_if(ending, [](ChildProcess& answered) {
            return answered.waitUntil(ChildProcess::Clock::now()).has_value();
        });
        if (ready[0].revents == 0) {
            continue;
        }
        Result<std::optional<Message>> request = receiveMessage(socket, largestRequest + 1);
        if (request && !*request) {
            break; // the asking process closed its end
        }
        if (!request || (*request)->file) {
            if (!sendMessage(socket, encodeReply(Code::malformed, "malformed request"))) {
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
    // _exit() runs no destructor: the children are killed and reaped here.
    child.process.reset();
    ending.clear();
    ::_exit(0);
}

} // namespace tirelo
