#include "app/drawing/drawing_child.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/drawing_reply.h"
#include "system/channel.h"
#include "system/sealed_file.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

// Draws what the request asks for, reading the data files through `folder` (-1: there is no
// data folder now, so the empty state is drawn).
Result<DrawingAnswer> drawAnswer(int folder, const DrawingOptions& options,
                                 DrawingSink::Takes takes) {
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
        return report.error();
    }
    collector.answer.reload = report->reloadDate;
    collector.answer.failures = report->failures;
    // Read once more for the window process's own texts; a snapshot replaced in between is
    // drawn again at once, as the window process watches it.
    if (options.request != WidgetRequest::placeholder) {
        if (const auto read = loadWidgetData(data); read && read->language) {
            collector.answer.language = *read->language;
        }
    }
    return std::move(collector.answer);
}

[[noreturn]] void replyAndExit(std::optional<Code> failure, std::string_view text, int file = -1) {
    (void)sendMessage(channelSlot, encodeReply(failure, text), file);
    ::_exit(0);
}

// A font file cut short after the drawing process mapped it faults where its pages are gone.
// The answer names it, so that the asking process opens the fonts anew and draws again; any
// other fault ends the child as before. Allocates nothing, as a signal handler must not.
void onBusError(int, siginfo_t* info, void*) {
    const char* path = fontFileAt(info->si_addr);
    if (path == nullptr) {
        ::signal(SIGBUS, SIG_DFL); // the access faults again, and ends the child
        return;
    }
    static char text[largestReply];
    std::size_t length = 0;
    for (const std::string_view part : {std::string_view("the font file "), std::string_view(path),
                                        std::string_view(" was cut short while it was read")}) {
        const std::size_t kept = std::min(part.size(), sizeof text - length);
        std::memcpy(text + length, part.data(), kept);
        length += kept;
    }
    static char reply[largestReply];
    const std::size_t size = encodeReplyInto(reply, Code::fonts, std::string_view(text, length));
    (void)::send(channelSlot, reply, size, MSG_NOSIGNAL);
    ::_exit(0);
}

} // namespace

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
    struct sigaction busError {};
    busError.sa_sigaction = onBusError;
    busError.sa_flags = SA_SIGINFO;
    ::sigaction(SIGBUS, &busError, nullptr);
    Result<std::optional<Message>> request = receiveMessage(channelSlot, largestRequest);
    if (!request || !*request) {
        ::_exit(0); // the service is ending
    }
    const std::string& bytes = (*request)->bytes;
    if (bytes.empty()) {
        replyAndExit(Code::malformed, "malformed request");
    }
    const auto takes =
        bytes.back() == 'p' ? DrawingSink::Takes::pixels : DrawingSink::Takes::encodedFiles;
    const Result<DrawingOptions> options =
        decodeRequest(std::as_bytes(std::span(bytes.data(), bytes.size() - 1)));
    if (!options) {
        replyAndExit(Code::malformed, options.reason());
    }
    const auto asked = std::chrono::steady_clock::now();
    // O_PATH: the folder is only named, not read, by this descriptor; reads go through it.
    Descriptor folder(::open(settings.folder.folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const ConfinementResult confinement = confineDrawingChild(folder.get());
    // A kernel without Landlock draws as before; one that refused the rules does not draw.
    if (confinement.state == ConfinementState::refused) {
        replyAndExit(Code::notConfined, "not confined: " + confinement.detail);
    }
    const auto confined = std::chrono::steady_clock::now();
    try {
        const Result<DrawingAnswer> answer = drawAnswer(folder.get(), *options, takes);
        if (!answer) {
            replyAndExit(answer.code(), answer.reason());
        }
        const auto drawn = std::chrono::steady_clock::now();
        // The pictures' pixels go from where they were drawn into the memory file, once.
        const EncodedAnswer encoded = encodeAnswer(*answer);
        if (encoded.size() > largestAnswer) {
            replyAndExit(Code::tooLarge, "answer too large");
        }
        Result<Descriptor> file = makeSealedFile("tirelo-widgets-drawing", encoded.pieces());
        if (!file) {
            replyAndExit(Code::failed, file.reason());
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
        replyAndExit(std::nullopt, note, file->get());
    } catch (const std::bad_alloc&) {
        replyAndExit(Code::failed, "out of memory");
    } catch (const std::exception& error) {
        replyAndExit(Code::failed, error.what());
    }
}

} // namespace tirelo
