/*
 * Draws the chosen widgets outside the window process, through a chain of two forks.
 * DesktopDrawing::start forks a long-lived drawing process, where serve waits on a socket for a
 * scale and forks one child for each request. That child confines itself, draws into a memory file
 * and exits. The file's descriptor goes back over the socket with the reload date, and finish
 * turns it into images. One request gets one answer, so each successful start(scale) is to be
 * paired with one finish. A failed drawing costs that round only: finish returns no images and a
 * date to try again.
 */
#include "app/desktop_drawing.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <utility>

#include "app/commands.h"
#include "app/confinement.h"
#include "app/tirelo_widget_bundle.h"
#include "platform/host/host_driver.h"
#include "platform/toolkit/pango_text.h"

namespace tirelo {
namespace {

// How long one drawing may take before it is stopped (sanitizer builds are slow).
constexpr int drawingTimeLimitMilliseconds = 120'000;
// Three widgets at 3× take 4.3 MB; anything much larger is not a drawing.
constexpr off_t largestAnswer = 32 << 20;

struct Request {
    std::int32_t scale = 0;
};

struct Answer {
    std::int32_t drawn = 0;             // 1: a memory file with the pictures comes with it
    std::int64_t reloadNanoseconds = 0; // 0: no reload date
};

// The memory file: a count, then for each picture its header and its pixels.
struct PictureHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t scale = 0;
};

// Loops because write may take only part of the data: when 10 of 16 bytes go out, the next turn
// sends the last 6. An interrupted write is retried; another failure gives false, with part of the
// data possibly written.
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

// Sends the answer and, when `file` is not negative, its descriptor in the same message. The
// receiver gets a descriptor of its own, so the caller still has to close `file`.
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

// In the short-lived child: confines itself, draws each chosen widget's timeline entry and
// writes the pictures into `file`; answers the reload date through `reload`.
// FIXME: draw through the program's one drawing path once it exists.
bool drawInto(const DesktopDrawingSettings& settings, int scale, int file, std::int64_t& reload) {
    const TireloProvider provider(settings.folder, [] { return std::chrono::system_clock::now(); });
    const WidgetBundle bundle = TireloWidgetBundle{}.body(provider);
    const TextMeasurer& measurer = pangoTextMeasurer();
    // Kept in memory until all are drawn, since the file begins with their count and a single
    // failure gives up the whole set.
    std::vector<std::pair<PictureHeader, Raster>> pictures;
    std::optional<std::chrono::system_clock::time_point> earliest;
    for (const Widget& widget : bundle.widgets()) {
        const std::string_view suffix = kindSuffixOf(widget.kind());
        if (!settings.widgets.empty() && std::find(settings.widgets.begin(), settings.widgets.end(),
                                                   suffix) == settings.widgets.end()) {
            continue;
        }
        const HostedWidget hosted = hostWidget(widget, WidgetRequest::timeline, measurer);
        // One date serves all the pictures, so the earliest wins: with reloads at 10:15 and 10:05,
        // the answer carries 10:05.
        if (hosted.answer.reload && (!earliest || hosted.answer.reload->date < *earliest)) {
            earliest = hosted.answer.reload->date;
        }
        std::optional<Raster> raster =
            rasterize(hosted.layout, widgetRenderOptions(hosted.family, scale, OutputFormat::png));
        if (!raster) {
            return false;
        }
        pictures.push_back(
            {PictureHeader{raster->width, raster->height, scale}, std::move(*raster)});
    }
    const auto count = static_cast<std::int32_t>(pictures.size());
    if (!writeAll(file, &count, sizeof count)) {
        return false;
    }
    // Each picture takes 12 bytes of header and 4 bytes a pixel: two pictures of 100 by 50 make a
    // file of 4 + 2 × (12 + 20000) = 40028 bytes.
    for (const auto& [header, raster] : pictures) {
        if (!writeAll(file, &header, sizeof header) ||
            !writeAll(file, raster.pixels.data(), raster.pixels.size() * sizeof(std::uint32_t))) {
            return false;
        }
    }
    if (earliest) {
        reload = std::chrono::duration_cast<std::chrono::nanoseconds>(earliest->time_since_epoch())
                     .count();
    }
    return true;
}

// One drawing, in a child confined to the data folder as it is now. Returns the answer and the
// memory file holding the pictures (-1 when the drawing failed).
std::pair<Answer, int> drawOnce(const DesktopDrawingSettings& settings, int scale, bool first) {
    Answer answer;
    const int file = ::memfd_create("tirelo-widgets-drawing", MFD_CLOEXEC);
    int channel[2];
    if (file < 0 || ::pipe2(channel, O_CLOEXEC) != 0) {
        std::cerr << programName << ": cannot start drawing: " << std::strerror(errno) << '\n';
        if (file >= 0) {
            ::close(file);
        }
        return {answer, -1};
    }
    // With a child for each drawing, a crash or a hang ends with that child, and the drawing
    // process goes on to the next request. The child inherits the memory file and the pipe.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        int status = exitFailure;
        // Nothing may unwind past this block, or the child would run on in its copy of the
        // callers' code. An exception leaves the status at exitFailure and falls through to _exit.
        try {
            // Reading the data folder and the fonts; writing nothing (the memory file is open).
            ConfinementPlan plan;
            plan.readable = fontFolders();
            plan.readable.push_back(settings.folder.folder());
            const ConfinementResult confinement = confineProcess(plan);
            if (settings.verbose && first) {
                std::cerr << "drawing: " << confinement.describe() << '\n';
            }
            std::int64_t reload = 0;
            // The date goes into the pipe only after the file is written, so its arrival also says
            // that the pictures are complete.
            if (drawInto(settings, scale, file, reload) &&
                writeAll(channel[1], &reload, sizeof reload)) {
                status = exitSuccess;
            }
        } catch (...) {
        }
        // _exit skips the usual flushing of streams, so it is done by hand.
        std::cerr.flush();
        ::_exit(status);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        ::close(file);
        return {answer, -1};
    }
    // A drawing that hangs is stopped at the time limit and counts as failed.
    pollfd ready{channel[0], POLLIN, 0};
    int polled = 0;
    // The wait ends on the date or on the end of the pipe. The second works because the parent has
    // closed its own write end: a child that dies silently leaves no writer.
    while ((polled = ::poll(&ready, 1, drawingTimeLimitMilliseconds)) < 0 && errno == EINTR) {
    }
    // Once the child is killed, the read below meets the end of the pipe and gets no date, so the
    // drawing counts as unanswered; waitpid still collects the child.
    if (polled == 0) {
        ::kill(child, SIGKILL);
    }
    std::int64_t reload = 0;
    const bool answered = ::read(channel[0], &reload, sizeof reload) == sizeof reload;
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << programName << ": "
                  << (WIFSIGNALED(status)
                          ? "drawing stopped by signal " + std::to_string(WTERMSIG(status))
                          : std::string("drawing stopped without an answer"))
                  << "; keeping the previous pictures until the next reload or change\n";
        ::close(file);
        return {answer, -1};
    }
    answer.drawn = 1;
    answer.reloadNanoseconds = reload;
    return {answer, file};
}

// The drawing process: single-threaded, its writes confined to nothing; it ends when the
// window process closes its end of the socket (or dies).
[[noreturn]] void serve(int socket, const DesktopDrawingSettings& settings, pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between the fork and the prctl call, and then no death signal would
    // come. A different parent pid shows that case.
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
    // Reads stay open at this stage because each drawing child narrows them itself, to the fonts
    // and the data folder.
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
        Request request;
        const ssize_t got = ::recv(socket, &request, sizeof request, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != sizeof request) {
            ::_exit(exitSuccess);
        }
        // The scale is brought into the range readPictures accepts: 0 becomes 1 and 7 becomes 3.
        const auto [answer, file] =
            drawOnce(settings, std::clamp<std::int32_t>(request.scale, 1, 3), first);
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

// Reads the pictures of a memory file, trusting none of its numbers.
std::vector<desktop::DrawnImage> readPictures(int file, std::size_t expected) {
    struct stat status {};
    // Checked before the buffer is allocated, which keeps it to 32 MiB at most.
    if (::fstat(file, &status) != 0 || status.st_size <= 0 || status.st_size > largestAnswer) {
        return {};
    }
    std::vector<char> bytes(static_cast<std::size_t>(status.st_size));
    // Reads from offset 0. A plain read would start at the file offset, which is shared with the
    // writer and stands at the end of what it wrote.
    if (::pread(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return {};
    }
    std::size_t at = 0;
    auto take = [&](void* into, std::size_t size) {
        // Compares with what is left instead of adding to `at`, so a large size cannot overflow
        // the sum.
        if (bytes.size() - at < size) {
            return false;
        }
        std::memcpy(into, bytes.data() + at, size);
        at += size;
        return true;
    };
    std::int32_t count = 0;
    // A negative count is refused before the cast, which would turn it into a huge one.
    if (!take(&count, sizeof count) || count < 0 || static_cast<std::size_t>(count) != expected) {
        return {};
    }
    std::vector<desktop::DrawnImage> images;
    for (std::int32_t i = 0; i < count; ++i) {
        PictureHeader header;
        if (!take(&header, sizeof header) || header.width <= 0 || header.height <= 0 ||
            header.width > 4096 || header.height > 4096 || header.scale < 1 || header.scale > 3) {
            return {};
        }
        desktop::DrawnImage image{header.width, header.height, header.scale, {}};
        image.pixels.resize(static_cast<std::size_t>(header.width) *
                            static_cast<std::size_t>(header.height));
        if (!take(image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t))) {
            return {};
        }
        images.push_back(std::move(image));
    }
    return images;
}

} // namespace

std::optional<DesktopDrawing> DesktopDrawing::start(const DesktopDrawingSettings& settings,
                                                    std::ostream& err) {
    // The number of pictures an answer must hold. With names given, it fits only when each matches
    // a different widget of the bundle, for drawInto draws a widget once however often it is
    // named.
    std::size_t widgetCount = settings.widgets.size();
    if (widgetCount == 0) {
        widgetCount = TireloWidgetBundle{}.body().widgets().size();
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        err << programName << ": cannot start drawing: " << std::strerror(errno) << '\n';
        return std::nullopt;
    }
    // Text still buffered at the fork would be copied into the child and could be printed twice.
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
    // Blocks until the drawing process has prepared itself. If it dies first, its end of the
    // socket closes, recv returns 0 and the start fails.
    while ((got = ::recv(ends[0], &ready, sizeof ready, 0)) < 0 && errno == EINTR) {
    }
    if (got != sizeof ready || ready != 1) {
        ::close(ends[0]);
        ::waitpid(process, nullptr, 0);
        return std::nullopt; // the drawing process said why
    }
    return DesktopDrawing(ends[0], process, widgetCount, err);
}

// The moved-from object is left with -1 for both, so its destructor closes nothing and waits for
// no process.
DesktopDrawing::DesktopDrawing(DesktopDrawing&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), process_(std::exchange(other.process_, -1)),
      widgetCount_(other.widgetCount_), err_(other.err_) {}

DesktopDrawing::~DesktopDrawing() {
    // Closed before the wait, or the drawing process would stay in recv and the wait would not
    // end. A drawing under way is waited out first.
    if (socket_ >= 0) {
        ::close(socket_); // the drawing process ends when it sees the socket closed
    }
    if (process_ > 0) {
        while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Returns once the request is in the socket, without waiting for the drawing. False means that it
// could not be sent, for example because the drawing process has ended.
bool DesktopDrawing::start(int scale) {
    const Request request{scale};
    ssize_t sent = 0;
    while ((sent = ::send(socket_, &request, sizeof request, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == sizeof request;
}

// Blocks until an answer comes or the socket closes. A closed socket, a failed drawing and an
// unreadable file all end alike, with no images and a retry date that replaces any date received.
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
        drawn.images = readPictures(file, widgetCount_);
        if (answer.reloadNanoseconds != 0) {
            drawn.reload = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::nanoseconds(answer.reloadNanoseconds)));
        }
    }
    // The pixels have been copied by now, so the file can go; it is closed also when the answer
    // was refused.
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
