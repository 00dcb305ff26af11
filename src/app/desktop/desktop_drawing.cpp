#include "app/desktop/desktop_drawing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <span>
#include <stdexcept>
#include <utility>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/commands/commands.h"
#include "app/drawing/drawing_answer.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/drawing_path.h"
#include "system/child_process.h"
#include "system/confinement.h"
#include "toolkit/font_folders.h"

namespace tirelo {
namespace {

// How long one drawing may take before it is stopped (sanitizer builds are slow).
constexpr std::chrono::milliseconds drawingTimeLimit{120'000};

struct Answer {
    std::int32_t drawn = 0; // 1: a memory file with the answer comes with it
};

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool sendAnswer(int socket, const Answer& answer, int file) {
    iovec part{const_cast<Answer*>(&answer), sizeof answer};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (file >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &file, sizeof file);
    }
    ssize_t sent = 0;
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(sizeof answer);
}

// In a short-lived child confined to the data folder as it is now (a folder made again later is
// a new folder, which a confinement made earlier would not cover) and the fonts, writing
// nothing: draws what the request asks for into an encoded answer.
std::string drawPictures(const DesktopDrawingSettings& settings, const DrawingOptions& request,
                         bool first) {
    ConfinementPlan plan;
    plan.readable = fontFolders();
    plan.readable.push_back(settings.folder.folder());
    const ConfinementResult confinement = confineProcess(plan);
    if (settings.verbose && first) {
        std::cerr << "drawing: " << confinement.describe() << '\n' << std::flush;
    }
    const HostClock clock = [] { return std::chrono::system_clock::now(); };
    const TireloProvider provider(settings.folder, clock);
    const WidgetBundle bundle = TireloWidgetBundle{}.body(provider);
    AnswerCollector pictures(DrawingSink::Takes::pixels);
    const Result<DrawingReport> report = drawWidgets(bundle.widgets(), request, pictures, clock);
    if (!report) {
        throw std::runtime_error(report.reason());
    }
    pictures.answer.reload = report->reloadDate;
    return encodeAnswer(pictures.answer);
}

// One drawing; returns a memory file holding the answer, or -1 after one line on stderr.
int drawOnce(const DesktopDrawingSettings& settings, const DrawingOptions& request, bool first) {
    const Result<std::string> answered = runInChild(
        [&] { return drawPictures(settings, request, first); }, ChildLimits{drawingTimeLimit});
    if (!answered) {
        std::cerr << programName << ": drawing " << answered.reason()
                  << "; keeping the previous pictures until the next reload or change\n";
        return -1;
    }
    const int file = ::memfd_create("tirelo-widgets-drawing", MFD_CLOEXEC);
    if (file < 0 || !writeAll(file, answered->data(), answered->size())) {
        std::cerr << programName << ": cannot hand the pictures over: " << std::strerror(errno)
                  << '\n';
        if (file >= 0) {
            ::close(file);
        }
        return -1;
    }
    return file;
}

// The drawing process: single-threaded, its writes confined to nothing; it ends when the
// window process closes its end of the socket (or dies).
[[noreturn]] void serve(int socket, const DesktopDrawingSettings& settings, pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(0);
    }
    // Ctrl-C reaches the whole process group; the window process decides when to end.
    std::signal(SIGINT, SIG_IGN);
    std::int32_t ready = 1;
    try {
        prepareForConfinement();
    } catch (const std::exception& error) {
        std::cerr << programName << ": " << error.what() << '\n';
        ready = 0;
    }
    ConfinementPlan plan;
    plan.restrictReads = false;
    const ConfinementResult confinement = confineProcess(plan);
    if (settings.verbose && ready == 1) {
        std::cerr << "drawing process: " << confinement.describe() << '\n';
    }
    std::cerr.flush();
    if (::send(socket, &ready, sizeof ready, MSG_NOSIGNAL) != sizeof ready || ready == 0) {
        ::_exit(exitFailure);
    }
    bool first = true;
    for (;;) {
        std::array<std::byte, largestRequest> bytes{};
        const ssize_t got = ::recv(socket, bytes.data(), bytes.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::_exit(exitSuccess);
        }
        const Result<DrawingOptions> request =
            decodeRequest(std::span(bytes.data(), static_cast<std::size_t>(got)));
        const int file = request ? drawOnce(settings, *request, first) : -1;
        const Answer answer{file >= 0 ? 1 : 0};
        first = false;
        std::cerr.flush();
        const bool sent = sendAnswer(socket, answer, file);
        if (file >= 0) {
            ::close(file);
        }
        if (!sent) {
            ::_exit(exitSuccess);
        }
    }
}

// Reads the answer in a memory file, trusting none of its numbers: the images of the requested
// widgets in the request's order, or none.
desktop::DrawnSet readPictures(int file, const std::vector<std::string>& requested) {
    struct stat status {};
    if (::fstat(file, &status) != 0 || status.st_size <= 0 ||
        static_cast<std::size_t>(status.st_size) > largestAnswer) {
        return {};
    }
    std::vector<std::byte> bytes(static_cast<std::size_t>(status.st_size));
    if (::pread(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return {};
    }
    Result<DrawingAnswer> answer = decodeAnswer(bytes);
    if (!answer || answer->widgets.size() != requested.size()) {
        return {};
    }
    desktop::DrawnSet drawn;
    drawn.reload = answer->reload;
    for (const std::string& suffix : requested) {
        const auto found = std::find_if(
            answer->widgets.begin(), answer->widgets.end(),
            [&suffix](const AnsweredWidget& widget) { return widget.suffix == suffix; });
        if (found == answer->widgets.end() ||
            !std::holds_alternative<DrawnPixels>(found->drawing)) {
            return {};
        }
        DrawnPixels& pixels = std::get<DrawnPixels>(found->drawing);
        drawn.images.push_back({suffix, pixels.raster.width, pixels.raster.height,
                                static_cast<int>(pixels.scale), std::move(pixels.raster.pixels),
                                std::move(found->texts)});
    }
    return drawn;
}

} // namespace

std::optional<DesktopDrawing> DesktopDrawing::start(const DesktopDrawingSettings& settings,
                                                    std::ostream& err) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        err << programName << ": cannot start drawing: " << std::strerror(errno) << '\n';
        return std::nullopt;
    }
    std::cout.flush();
    std::cerr.flush();
    err.flush();
    const pid_t parent = ::getpid();
    const pid_t process = ::fork();
    if (process < 0) {
        err << programName << ": cannot start drawing: " << std::strerror(errno) << '\n';
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (process == 0) {
        ::close(ends[0]);
        serve(ends[1], settings, parent);
    }
    ::close(ends[1]);
    std::int32_t ready = 0;
    ssize_t got = 0;
    while ((got = ::recv(ends[0], &ready, sizeof ready, 0)) < 0 && errno == EINTR) {
    }
    if (got != sizeof ready || ready != 1) {
        ::close(ends[0]);
        ::waitpid(process, nullptr, 0);
        return std::nullopt; // the drawing process said why
    }
    return DesktopDrawing(ends[0], process, err);
}

DesktopDrawing::DesktopDrawing(DesktopDrawing&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), process_(std::exchange(other.process_, -1)),
      requested_(std::move(other.requested_)), err_(other.err_) {}

DesktopDrawing::~DesktopDrawing() {
    if (socket_ >= 0) {
        ::close(socket_); // the drawing process ends when it sees the socket closed
    }
    if (process_ > 0) {
        while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool DesktopDrawing::start(const desktop::DrawingRequest& request) {
    DrawingOptions options;
    options.request = request.kind == desktop::DrawingKind::placeholder ? WidgetRequest::placeholder
                      : request.kind == desktop::DrawingKind::snapshot  ? WidgetRequest::snapshot
                                                                        : WidgetRequest::timeline;
    options.scale = request.scale;
    options.widgets = request.widgets;
    requested_ = request.widgets;
    const std::string bytes = encodeRequest(options);
    ssize_t sent = 0;
    while ((sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL)) < 0 &&
           errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(bytes.size());
}

desktop::DrawnSet DesktopDrawing::finish() {
    desktop::DrawnSet drawn;
    Answer answer;
    iovec part{&answer, sizeof answer};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    while ((got = ::recvmsg(socket_, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    int file = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(&file, CMSG_DATA(header), sizeof file);
        }
    }
    if (got == sizeof answer && answer.drawn == 1 && file >= 0) {
        drawn = readPictures(file, requested_);
    }
    if (file >= 0) {
        ::close(file);
    }
    if (drawn.images.empty()) {
        // Try again at the provider's reload interval, as `watch` does after a failed round.
        drawn.reload = std::chrono::system_clock::now() + TireloProvider::reloadInterval;
    }
    return drawn;
}

} // namespace tirelo
