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
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/commands/commands.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/drawing_path.h"
#include "system/child_process.h"
#include "system/confinement.h"
#include "toolkit/font_folders.h"

namespace tirelo {
namespace {

// How long one drawing may take before it is stopped (sanitizer builds are slow).
constexpr std::chrono::milliseconds drawingTimeLimit{120'000};
// Three widgets at 3× take 4.3 MB; anything much larger is not a drawing.
constexpr off_t largestAnswer = 32 << 20;

struct Request {
    std::int32_t scale = 0;
};

struct Answer {
    std::int32_t drawn = 0;             // 1: a memory file with the pictures comes with it
    std::int64_t reloadNanoseconds = 0; // 0: no reload date
};

// The memory file: the reload date in nanoseconds since the epoch (0: none), a count, then for
// each picture its header and its pixels.
struct PictureHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t scale = 0;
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

// Collects each widget's pixels into the answer: its header, then its rows.
class PictureCollector final : public DrawingSink {
  public:
    Takes takes() const override { return Takes::pixels; }
    Status take(const DrawnWidget&, Drawing drawing) override {
        const auto& pixels = std::get<DrawnPixels>(drawing);
        const PictureHeader header{pixels.raster.width, pixels.raster.height,
                                   static_cast<std::int32_t>(pixels.scale)};
        append(&header, sizeof header);
        append(pixels.raster.pixels.data(), pixels.raster.pixels.size() * sizeof(std::uint32_t));
        ++count;
        return {};
    }
    void append(const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    }

    std::string bytes;
    std::int32_t count = 0;
};

// In a short-lived child confined to the data folder as it is now (a folder made again later is
// a new folder, which a confinement made earlier would not cover) and the fonts, writing
// nothing: draws the chosen widgets' timeline entries. The answer is the reload date, the count
// of pictures, then the pictures.
std::string drawPictures(const DesktopDrawingSettings& settings, int scale, bool first) {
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
    DrawingOptions options;
    options.widgets = settings.widgets;
    options.request = WidgetRequest::timeline;
    options.scale = scale;
    PictureCollector pictures;
    const Result<DrawingReport> report = drawWidgets(bundle.widgets(), options, pictures, clock);
    if (!report) {
        throw std::runtime_error(report.reason());
    }
    std::int64_t reload = 0;
    if (report->reloadDate) {
        reload = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     report->reloadDate->time_since_epoch())
                     .count();
    }
    std::string answer(reinterpret_cast<const char*>(&reload), sizeof reload);
    answer.append(reinterpret_cast<const char*>(&pictures.count), sizeof pictures.count);
    return answer + pictures.bytes;
}

// One drawing; returns a memory file holding the answer, or -1 after one line on stderr.
int drawOnce(const DesktopDrawingSettings& settings, int scale, bool first) {
    const Result<std::string> answered = runInChild(
        [&] { return drawPictures(settings, scale, first); }, ChildLimits{drawingTimeLimit});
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
        Request request;
        const ssize_t got = ::recv(socket, &request, sizeof request, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != sizeof request) {
            ::_exit(exitSuccess);
        }
        const int file = drawOnce(settings, std::clamp<std::int32_t>(request.scale, 1, 3), first);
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

// Reads the answer in a memory file, trusting none of its numbers.
desktop::DrawnSet readPictures(int file, std::size_t expected) {
    desktop::DrawnSet drawn;
    struct stat status {};
    if (::fstat(file, &status) != 0 || status.st_size <= 0 || status.st_size > largestAnswer) {
        return {};
    }
    std::vector<char> bytes(static_cast<std::size_t>(status.st_size));
    if (::pread(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return {};
    }
    std::size_t at = 0;
    auto take = [&](void* into, std::size_t size) {
        if (bytes.size() - at < size) {
            return false;
        }
        std::memcpy(into, bytes.data() + at, size);
        at += size;
        return true;
    };
    std::int64_t reload = 0;
    std::int32_t count = 0;
    if (!take(&reload, sizeof reload) || !take(&count, sizeof count) || count < 0 ||
        static_cast<std::size_t>(count) != expected) {
        return {};
    }
    if (reload != 0) {
        drawn.reload = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(reload)));
    }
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
        drawn.images.push_back(std::move(image));
    }
    return drawn;
}

} // namespace

std::optional<DesktopDrawing> DesktopDrawing::start(const DesktopDrawingSettings& settings,
                                                    std::ostream& err) {
    std::size_t widgetCount = settings.widgets.size();
    if (widgetCount == 0) {
        widgetCount = TireloWidgetBundle{}.body().widgets().size();
    }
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
    return DesktopDrawing(ends[0], process, widgetCount, err);
}

DesktopDrawing::DesktopDrawing(DesktopDrawing&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), process_(std::exchange(other.process_, -1)),
      widgetCount_(other.widgetCount_), err_(other.err_) {}

DesktopDrawing::~DesktopDrawing() {
    if (socket_ >= 0) {
        ::close(socket_); // the drawing process ends when it sees the socket closed
    }
    if (process_ > 0) {
        while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool DesktopDrawing::start(int scale) {
    const Request request{scale};
    ssize_t sent = 0;
    while ((sent = ::send(socket_, &request, sizeof request, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == sizeof request;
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
        drawn = readPictures(file, widgetCount_);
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
