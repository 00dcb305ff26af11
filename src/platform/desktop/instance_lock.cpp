/*
 * Reduces the environment to one key per display and holds that key as a bound abstract Unix
 * socket. displayIdentity tries the Wayland socket first and then parses DISPLAY; its key goes to
 * InstanceLock::take, which joins it to the effective user id, binds the name and listens. The
 * bind is the test itself, with no separate check before it: a second process gets EADDRINUSE, and
 * only then connects to the socket to learn the holder's process id for its message. The
 * InstanceLock owns the descriptor, so the lock lasts as long as that object.
 */
#include "desktop/instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

extern char** environ;

namespace tirelo::desktop {
namespace {

std::string variable(const Variables& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

// An empty list allows every backend, and so does "*" as one of its items. The order of the list
// plays no part here: displayIdentity asks about Wayland before X11 whatever comes first.
bool allows(const std::string& backends, const std::string& backend) {
    if (backends.empty()) {
        return true;
    }
    std::stringstream list(backends);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == "*" || item == backend) {
            return true;
        }
    }
    return false;
}

std::string hostName() {
    // The array is zeroed and gethostname is told of one byte less, so the name ends in a zero
    // even if the call fails or cuts it.
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// A name safe in a file name, of bounded length: long paths keep their end and a hash.
std::string fileNamePart(const std::string& text) {
    std::string part;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        part += plain ? c : '_';
    }
    // A text of 121 characters becomes at most 20 digits of hash and its last 80 characters. The
    // hash is taken from the unchanged text, so paths that differ only in the part cut off still
    // get different names, barring a collision.
    if (part.size() > 120) {
        part = std::to_string(std::hash<std::string>{}(text)) + part.substr(part.size() - 80);
    }
    return part;
}

// ":45", "unix:045.1", "localhost:45", "HOST:45" (this host) and "/tmp/.X11-unix/X45" are the
// local display 45; another host's display keeps its host.
std::optional<DisplayIdentity> x11Identity(const std::string& name) {
    std::string host;
    std::string rest;
    if (name.starts_with("/tmp/.X11-unix/X")) {
        rest = name.substr(std::strlen("/tmp/.X11-unix/X"));
    } else {
        // The last colon separates the number, so a host that itself contains colons stays whole.
        // An empty DISPLAY has no colon and gives no identity.
        const std::size_t colon = name.rfind(':');
        if (colon == std::string::npos) {
            return std::nullopt;
        }
        host = name.substr(0, colon);
        rest = name.substr(colon + 1);
    }
    unsigned number = 0;
    const char* end = rest.data() + rest.size();
    const auto [at, error] = std::from_chars(rest.data(), end, number);
    // Parsing as a number drops leading zeros, and a "." may follow, so the screen is ignored:
    // "045.1" gives 45. "45x", "-1" and an empty number are refused.
    if (error != std::errc{} || at == rest.data() || (at != end && *at != '.')) {
        return std::nullopt;
    }
    // "unix:045.1" thus ends as "x11-45", while "other:45" keeps its host as "x11-other-45".
    if (host == "unix" || host == "localhost" || host == hostName()) {
        host.clear();
    }
    return DisplayIdentity{name, "x11-" +
                                     (host.empty() ? std::string() : fileNamePart(host) + "-") +
                                     std::to_string(number)};
}

} // namespace

Variables currentEnvironment() {
    Variables environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        // The split is at the first "=", so a value may contain more of them. When a name occurs
        // twice, emplace keeps the first entry.
        if (equals != std::string::npos) {
            environment.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return environment;
}

std::optional<DisplayIdentity> displayIdentity(const Variables& environment) {
    const std::string backends = variable(environment, "GDK_BACKEND");
    if (allows(backends, "wayland")) {
        std::string socket = variable(environment, "WAYLAND_DISPLAY");
        const std::string name = socket.empty() ? "wayland-0" : socket;
        std::filesystem::path path = name;
        const std::string runtime = variable(environment, "XDG_RUNTIME_DIR");
        // Without XDG_RUNTIME_DIR a relative name stays relative, fails the is_absolute test
        // below, and the choice falls to X11.
        if (path.is_relative() && !runtime.empty()) {
            path = std::filesystem::path(runtime) / path;
        }
        std::error_code error;
        if (path.is_absolute() &&
            std::filesystem::is_socket(std::filesystem::status(path, error))) {
            // Following the links gives one key for a socket reached by name, by full path or
            // through a link.
            const std::filesystem::path resolved = std::filesystem::canonical(path, error);
            return DisplayIdentity{name, "wayland-" + fileNamePart(resolved.string())};
        }
    }
    if (allows(backends, "x11")) {
        return x11Identity(variable(environment, "DISPLAY"));
    }
    return std::nullopt;
}

namespace {

// FNV-1a: the same on every build, so that two builds of the program find one lock.
std::uint64_t stableHash(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        // The cast matters where char is signed: a byte above 0x7f would otherwise extend its sign
        // into the upper bits and change the hash. The product wraps modulo 2^64, as unsigned
        // arithmetic does.
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return hash;
}

// The process listening on the abstract socket `address`, with its user; nullopt when none
// answers.
std::optional<ucred> holderOf(const sockaddr_un& address, socklen_t size) {
    // Non-blocking, because the holder never accepts: once its queue is full, connect fails at
    // once instead of waiting, and the message goes without a process id.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    ucred holder{};
    socklen_t length = sizeof holder;
    // For a connecting socket, SO_PEERCRED gives the credentials of the process that called
    // listen, so the holder need not answer anything itself.
    const bool known = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &length) == 0 &&
                       holder.pid > 0;
    ::close(fd);
    return known ? std::optional(holder) : std::nullopt;
}

} // namespace

Result<InstanceLock> InstanceLock::take(const DisplayIdentity& identity) {
    const std::string prefix = "tirelo-widgets-desktop." + std::to_string(::geteuid()) + ".";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte; a long display key is kept as its hash.
    std::string name = prefix + identity.key;
    // The added 1 is the leading zero byte. The user id stays readable in the prefix; only the
    // display's key is replaced, by 16 hex digits.
    if (name.size() + 1 > sizeof address.sun_path) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(stableHash(identity.key)));
        name = prefix + hash;
    }
    name.copy(address.sun_path + 1, name.size());
    // The address size marks where an abstract name ends, as zero bytes count as part of it.
    // Passing the whole structure's size would bind a different name, padded with zeros.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    // Close-on-exec, or a program started from here would inherit the descriptor and keep the lock
    // after this process ends.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Failure{"cannot make the display's lock: " + std::string(std::strerror(errno))};
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) {
            return Failure{"cannot take the display's lock @" + name + ": " + std::strerror(error)};
        }
        // The holder may have ended since the bind, or not be listening yet; the failure is then
        // reported without naming a process.
        const std::optional<ucred> holder = holderOf(address, size);
        std::string by;
        if (holder) {
            by = " (process " + std::to_string(holder->pid) +
                 (holder->uid == ::geteuid() ? ")" : " of another user)");
        }
        return Failure{"the widgets are already on display " + identity.name + by};
    }
    // Listening, so that a second start can ask who holds it; nothing is ever accepted.
    if (::listen(fd, 16) != 0) {
        const int error = errno;
        ::close(fd);
        return Failure{"cannot take the display's lock @" + name + ": " + std::strerror(error)};
    }
    return InstanceLock(fd, "@" + name);
}

// The source is left with -1, so its destructor does not close the socket and release the lock
// that has moved here.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace tirelo::desktop
