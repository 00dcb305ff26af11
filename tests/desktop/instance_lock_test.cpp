// One desktop host per display, whatever the display's spelling, with its lock where only the
// user can write.

#include "desktop/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>

#include "support/temp_folder.h"

namespace tirelo::desktop {
namespace {

using testing::TempFolder;

// A listening Unix socket at `path`, as a compositor makes.
int listenAt(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(fd, 1);
    return fd;
}

std::string thisHost() {
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST(DisplayIdentity, EverySpellingOfOneDisplayIsOneIdentity) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "run");
    const int socket = listenAt(folder / "run/wayland-5");
    std::filesystem::create_symlink(folder / "run/wayland-5", folder / "run/wayland-link");

    struct Case {
        const char* name;
        Variables environment;
        std::optional<std::string> key; // nullopt: no display
    };
    const std::string run = (folder / "run").string();
    const Case cases[] = {
        {"X11 :45", {{"DISPLAY", ":45"}}, "x11-45"},
        {"with a screen", {{"DISPLAY", ":45.0"}}, "x11-45"},
        {"leading zeros", {{"DISPLAY", ":045"}}, "x11-45"},
        {"unix:", {{"DISPLAY", "unix:45.1"}}, "x11-45"},
        {"localhost", {{"DISPLAY", "localhost:45"}}, "x11-45"},
        {"this host's name", {{"DISPLAY", thisHost() + ":45"}}, "x11-45"},
        {"the socket's path", {{"DISPLAY", "/tmp/.X11-unix/X45"}}, "x11-45"},
        {"another host", {{"DISPLAY", "far.example:45"}}, "x11-far.example-45"},
        {"not a display", {{"DISPLAY", ":x"}}, std::nullopt},
        {"nothing set", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto identity = displayIdentity(c.environment);
        EXPECT_EQ(identity ? std::optional(identity->key) : std::nullopt, c.key);
    }

    // Wayland: by name in the runtime folder, by absolute path, through a link: one identity,
    // taken before X11 unless GDK_BACKEND says otherwise.
    const auto byName = displayIdentity(
        {{"WAYLAND_DISPLAY", "wayland-5"}, {"XDG_RUNTIME_DIR", run}, {"DISPLAY", ":45"}});
    ASSERT_TRUE(byName);
    EXPECT_TRUE(byName->key.starts_with("wayland-")) << byName->key;
    EXPECT_EQ(byName->name, "wayland-5");
    for (const Variables& environment :
         {Variables{{"WAYLAND_DISPLAY", run + "/wayland-5"}},
          Variables{{"WAYLAND_DISPLAY", "wayland-link"}, {"XDG_RUNTIME_DIR", run}},
          Variables{{"WAYLAND_DISPLAY", run + "/wayland-link"}, {"XDG_RUNTIME_DIR", "/none"}}}) {
        const auto identity = displayIdentity(environment);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->key, byName->key);
    }
    EXPECT_EQ(displayIdentity({{"XDG_RUNTIME_DIR", run}, {"DISPLAY", ":45"}})->key, "x11-45")
        << "no wayland-0 there";
    EXPECT_EQ(displayIdentity({{"WAYLAND_DISPLAY", "wayland-5"},
                               {"XDG_RUNTIME_DIR", run},
                               {"DISPLAY", ":45"},
                               {"GDK_BACKEND", "x11"}})
                  ->key,
              "x11-45");
    ::close(socket);
}

TEST(InstanceLock, OneHolderPerIdentity) {
    TempFolder folder;
    const DisplayIdentity one{":45", "x11-45"};
    Result<InstanceLock> first = InstanceLock::take(one, folder.path());
    ASSERT_TRUE(first) << first.reason();
    const Result<InstanceLock> second = InstanceLock::take({":045.0", "x11-45"}, folder.path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.reason(), "the widgets are already on display :045.0");
    EXPECT_TRUE(InstanceLock::take({":46", "x11-46"}, folder.path()));
    { const InstanceLock released = std::move(*first); }
    EXPECT_TRUE(InstanceLock::take(one, folder.path()));
}

TEST(LockFolder, TheRuntimeFolderOnlyWhenNoOneElseCanWriteInIt) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "private");
    std::filesystem::create_directories(folder / "shared");
    ::chmod((folder / "private").c_str(), 0700);
    ::chmod((folder / "shared").c_str(), 01777);
    const std::string home = (folder / "home").string();

    const auto usable = lockFolder({{"XDG_RUNTIME_DIR", (folder / "private").string()}});
    ASSERT_TRUE(usable);
    EXPECT_EQ(usable->path, folder / "private");
    EXPECT_FALSE(usable->runtimeProblem);

    struct Case {
        const char* name;
        Variables environment;
        const char* problemHas;
    };
    const Case cases[] = {
        {"shared, mode 1777", {{"XDG_RUNTIME_DIR", (folder / "shared").string()}}, "others"},
        {"not set", {}, "not set"},
        {"relative", {{"XDG_RUNTIME_DIR", "run"}}, "absolute"},
        {"missing", {{"XDG_RUNTIME_DIR", (folder / "none").string()}}, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variables environment = c.environment;
        environment.emplace("HOME", home);
        const auto fallback = lockFolder(environment);
        ASSERT_TRUE(fallback) << fallback.reason();
        EXPECT_EQ(fallback->path, folder / "home/.cache/tirelo-widgets");
        ASSERT_TRUE(fallback->runtimeProblem);
        EXPECT_NE(fallback->runtimeProblem->find(c.problemHas), std::string::npos)
            << *fallback->runtimeProblem;
        struct stat status {};
        ASSERT_EQ(::stat(fallback->path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }

    // A private folder someone else could write in is refused, not used.
    std::filesystem::create_directories(folder / "open/tirelo-widgets");
    ::chmod((folder / "open/tirelo-widgets").c_str(), 0777);
    EXPECT_FALSE(lockFolder({{"XDG_CACHE_HOME", (folder / "open").string()}}));
}

} // namespace
} // namespace tirelo::desktop
