// One desktop host per display and user, whatever the display's spelling and whatever folders
// the environment names.

#include "desktop/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <string>

#include "support/temp_folder.h"

namespace tirelo::desktop {
namespace {

using testing::TempFolder;

// A listening Unix socket at `path`, as a compositor makes.
int listenAt(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds. The address was zeroed above, so the path
    // always ends in a null; a longer path would be cut short.
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(fd, 1);
    return fd;
}

// The buffer is zeroed and its last byte is held back from the call, so the name ends in a null
// even when it is cut.
std::string thisHost() {
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST(DisplayIdentity, EverySpellingOfOneDisplayIsOneIdentity) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "run");
    // The socket stays open until the end of the test, so each Wayland lookup below finds it
    // there.
    const int socket = listenAt(folder / "run/wayland-5");
    std::filesystem::create_symlink(folder / "run/wayland-5", folder / "run/wayland-link");

    struct Case {
        const char* name;
        Variables environment;
        std::optional<std::string> key; // nullopt: no display
    };
    const std::string run = (folder / "run").string();
    // The screen number and leading zeros drop out of the key: "unix:45.1" and ":045" both give
    // "x11-45". A remote host stays in it, as in "x11-far.example-45", since display 45 there is
    // another display.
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
        // Compared as optionals, so a case with no display matches nullopt and the key is read
        // only when there is an identity.
        EXPECT_EQ(identity ? std::optional(identity->key) : std::nullopt, c.key);
    }

    // Wayland: by name in the runtime folder, by absolute path, through a link: one identity,
    // taken before X11 unless GDK_BACKEND says otherwise.
    const auto byName = displayIdentity(
        {{"WAYLAND_DISPLAY", "wayland-5"}, {"XDG_RUNTIME_DIR", run}, {"DISPLAY", ":45"}});
    ASSERT_TRUE(byName);
    // Only the prefix is checked here; the loop below compares whole keys with each other.
    EXPECT_TRUE(byName->key.starts_with("wayland-")) << byName->key;
    // The name keeps the spelling the environment gave, while the key is the same for all
    // spellings.
    EXPECT_EQ(byName->name, "wayland-5");
    // The last environment names a runtime folder that does not hold the socket, so an absolute
    // path must be resolved without it.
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
    // Differs from the environment of `byName` only by GDK_BACKEND, so that variable alone turns
    // the choice to X11.
    EXPECT_EQ(displayIdentity({{"WAYLAND_DISPLAY", "wayland-5"},
                               {"XDG_RUNTIME_DIR", run},
                               {"DISPLAY", ":45"},
                               {"GDK_BACKEND", "x11"}})
                  ->key,
              "x11-45");
    ::close(socket);
}

// Keys no real display has, so that a desktop running beside the tests is not disturbed.
std::string testKey(const std::string& name) {
    return "test-" + std::to_string(::getpid()) + "-" + name;
}

TEST(InstanceLock, OneHolderPerIdentityNamedWithItsProcess) {
    const DisplayIdentity one{":45", testKey("45")};
    Result<InstanceLock> first = InstanceLock::take(one);
    ASSERT_TRUE(first) << first.reason();
    EXPECT_EQ(first->name(),
              "@tirelo-widgets-desktop." + std::to_string(::geteuid()) + "." + one.key);
    // Same key, other spelling: the key decides the refusal, and the message quotes the name the
    // refused caller gave. The process is this one, as it holds `first`.
    const Result<InstanceLock> second = InstanceLock::take({":045.0", one.key});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.reason(), "the widgets are already on display :045.0 (process " +
                                   std::to_string(::getpid()) + ")");
    EXPECT_TRUE(InstanceLock::take({":46", testKey("46")}));
    { const InstanceLock released = std::move(*first); }
    // The move handed the lock to `released`, which let it go at the end of its block. `first` is
    // still in scope here, so a moved-from lock must hold nothing.
    EXPECT_TRUE(InstanceLock::take(one));

    // A key too long for a socket's name is kept as its hash, the same at every take.
    const DisplayIdentity long1{"wayland-1", testKey(std::string(200, 'a'))};
    Result<InstanceLock> held = InstanceLock::take(long1);
    ASSERT_TRUE(held) << held.reason();
    // On Linux a Unix socket's path field is 108 bytes, and this key alone is over 200 characters.
    EXPECT_LT(held->name().size(), 108u);
    EXPECT_FALSE(InstanceLock::take(long1));
    EXPECT_TRUE(InstanceLock::take({"wayland-2", testKey(std::string(200, 'b'))}));
}

// Held by a process that ends without letting it go (killed): the kernel lets it go.
TEST(InstanceLock, GoesWithTheProcessThatHoldsIt) {
    // The key is made before the fork: it contains the process id, so made afterwards it would
    // differ between parent and child.
    const DisplayIdentity display{":47", testKey("47")};
    // The child reports through this pipe once it has tried the lock; without the wait, the parent
    // could take it first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // `lock` stays in scope through the pause, so the child holds it until it is killed and no
        // destructor releases it.
        Result<InstanceLock> lock = InstanceLock::take(display);
        const char said = lock ? 'y' : 'n';
        (void)::write(ready[1], &said, 1);
        ::pause();
        ::_exit(0);
    }
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ASSERT_EQ(said, 'y');
    const Result<InstanceLock> taken = InstanceLock::take(display);
    ASSERT_FALSE(taken);
    // The process named is the child, not the one asking.
    EXPECT_NE(taken.reason().find("(process " + std::to_string(holder) + ")"), std::string::npos)
        << taken.reason();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The wait above returns only once the child has ended, so the lock can be taken at once,
    // without retrying.
    EXPECT_TRUE(InstanceLock::take(display));
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
} // namespace tirelo::desktop
