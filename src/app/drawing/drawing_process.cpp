// The drawing process of the drawing service: warm, single-threaded, writing nothing; it hands
// each request to the child waiting, the child's reply on, and forks the next child at once.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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

std::string lostReason(int status) {
    return "the drawing process " + howItEnded(status);
}

// Hands one request to the waiting child and its reply on to the asking process. Returns false
// when the asking process is gone.
bool drawOnce(int client, const std::string& request, WaitingChild& child,
              const DrawingServiceSettings& settings, std::vector<pid_t>& ending) {
    const auto reply = [client](std::optional<Code> failure, const std::string& text,
                                int file = -1) {
        return sendMessage(client, encodeReply(failure, text), file).ok();
    };
    if (child.pid < 0) {
        return reply(Code::failed, "cannot start a drawing");
    }
    // A face whose file changed would draw from stale glyphs and caches, or fault where the file
    // was cut short: the asking process starts a drawing process that opens the fonts anew.
    if (Status fonts = fontFilesUnchanged(); !fonts) {
        return reply(Code::fonts, fonts.reason());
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
        return reply(Code::killed, lostReason(status));
    }
    const auto deadline = std::chrono::steady_clock::now() + settings.timeLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            killChild();
            return reply(Code::timeLimit, "stopped after " +
                                              std::to_string(settings.timeLimit.count() / 1000) +
                                              " s");
        }
        pollfd ready[] = {{channel.get(), POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(ready, 2, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
            killChild();
            return reply(Code::failed, "cannot wait for the drawing");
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
                return reply(Code::malformed,
                             "malformed answer: " + (got ? "no reply" : got.reason()));
            }
            return reply(Code::killed, lostReason(status));
        }
        ending.push_back(pid);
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

} // namespace tirelo
