#include "desktop/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <utility>

extern char** environ;

namespace tirelo::desktop {
namespace {

std::string variable(const Variables& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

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
    if (error != std::errc{} || at == rest.data() || (at != end && *at != '.')) {
        return std::nullopt;
    }
    if (host == "unix" || host == "localhost" || host == hostName()) {
        host.clear();
    }
    return DisplayIdentity{name, "x11-" +
                                     (host.empty() ? std::string() : fileNamePart(host) + "-") +
                                     std::to_string(number)};
}

bool isFolderOfOurs(const std::filesystem::path& path, std::string& problem) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        problem = "not a folder";
    } else if (status.st_uid != ::geteuid()) {
        problem = "owned by someone else";
    } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = "others may write in it";
    } else {
        return true;
    }
    return false;
}

} // namespace

Variables currentEnvironment() {
    Variables environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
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
        if (path.is_relative() && !runtime.empty()) {
            path = std::filesystem::path(runtime) / path;
        }
        std::error_code error;
        if (path.is_absolute() &&
            std::filesystem::is_socket(std::filesystem::status(path, error))) {
            const std::filesystem::path resolved = std::filesystem::canonical(path, error);
            return DisplayIdentity{name, "wayland-" + fileNamePart(resolved.string())};
        }
    }
    if (allows(backends, "x11")) {
        return x11Identity(variable(environment, "DISPLAY"));
    }
    return std::nullopt;
}

Result<LockFolder> lockFolder(const Variables& environment) {
    LockFolder folder;
    const std::string runtime = variable(environment, "XDG_RUNTIME_DIR");
    std::string problem = runtime.empty() ? "not set" : "not an absolute path";
    if (!runtime.empty() && runtime.front() == '/' && isFolderOfOurs(runtime, problem)) {
        folder.path = runtime;
        return folder;
    }
    folder.runtimeProblem = "XDG_RUNTIME_DIR " + (runtime.empty() ? "" : runtime + " ") + problem;
    // A folder of our own under the home's cache folder, which only we can write.
    const std::string cache = variable(environment, "XDG_CACHE_HOME");
    const std::string home = variable(environment, "HOME");
    std::filesystem::path base = !cache.empty() && cache.front() == '/'
                                     ? std::filesystem::path(cache)
                                 : !home.empty() ? std::filesystem::path(home) / ".cache"
                                                 : std::filesystem::path();
    if (base.empty()) {
        return Failure{*folder.runtimeProblem + ", and HOME is not set"};
    }
    std::error_code error;
    std::filesystem::create_directories(base, error);
    folder.path = base / "tirelo-widgets";
    ::mkdir(folder.path.c_str(), 0700);
    if (!isFolderOfOurs(folder.path, problem)) {
        return Failure{*folder.runtimeProblem + ", and " + folder.path.string() + " is " + problem};
    }
    return folder;
}

Result<InstanceLock> InstanceLock::take(const DisplayIdentity& identity,
                                        const std::filesystem::path& folder) {
    // The host's name keeps apart the displays of machines sharing one home folder.
    const std::filesystem::path file =
        folder /
        ("tirelo-widgets-desktop-" + fileNamePart(hostName()) + "-" + identity.key + ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Failure{"cannot make the lock " + file.string() + ": " + std::strerror(errno)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return Failure{"the widgets are already on display " + identity.name};
        }
        return Failure{"cannot lock " + file.string() + ": " + std::strerror(error)};
    }
    return InstanceLock(fd, file);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), file_(std::move(other.file_)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace tirelo::desktop
