#pragma once

// Headless display servers for the desktop tests: Xvfb with the openbox window manager for X11,
// sway (as an unprivileged user when the tests run as root) for Wayland with layer-shell. Each
// server picks its own display or socket, so test programs can run side by side.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"
#include "toolkit/picture.h"
#include "toolkit/png_encoder.h"

namespace tirelo::testing {

// Xvfb at 1280 × 800 with openbox managing it.
class X11Server {
  public:
    static bool available() { return installed("Xvfb") && installed("openbox"); }

    X11Server() {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        // -displayfd: Xvfb picks a free display and writes its number when it accepts clients.
        xvfb_ = std::make_unique<Process>(
            Launch{.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten",
                            "tcp", "-noreset"},
                   .extraFd = ready[1]});
        ::close(ready[1]);
        std::string number;
        char c = 0;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(ready[0]);
        if (number.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number;
        // An empty configuration, openbox's defaults (an empty file brings up an error dialog
        // in the middle of the screen).
        config_.write("rc.xml", R"(<openbox_config xmlns="http://openbox.org/3.4/rc"/>)");
        openbox_ = std::make_unique<Process>(Launch{
            .argv = {"openbox", "--sm-disable", "--config-file", (config_ / "rc.xml").string()},
            .environment = {{"DISPLAY", display_}}});
        if (!waitUntil([this] {
                return outputOf("DISPLAY=" + display_ +
                                " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                           .find("window id") != std::string::npos;
            })) {
            throw std::runtime_error("openbox did not start");
        }
    }

    const std::string& display() const { return display_; }
    // Ends the X server, as a crash would.
    void kill() {
        openbox_.reset();
        xvfb_.reset();
    }

  private:
    TempFolder config_;
    std::string display_;
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<Process> openbox_;
};

// One output of a headless sway, in pixels.
struct SwayOutput {
    int width = 1280;
    int height = 800;
    int x = 0;
    int scale = 1;
};

// Headless sway (software rendering) with its outputs on a plain blue: by default one
// 1280 × 800 output at scale 1.
class SwayServer {
  public:
    static constexpr std::uint32_t background = 0xff3060a0;

    static bool available() { return installed("sway") && installed("grim"); }

    // HEADLESS-1, HEADLESS-2... side by side as `outputs` say; the first `made` of them (by
    // default all) are there from the start, the others once addOutput() makes them.
    explicit SwayServer(const std::filesystem::path& folder,
                        const std::vector<SwayOutput>& outputs = {SwayOutput{}},
                        std::optional<std::size_t> made = std::nullopt)
        : runtime_(folder / "run") {
        // sway refuses to run as root: it runs as nobody, in folders nobody can reach.
        const std::optional<UnprivilegedUser> user = nobodyAccount();
        if (::geteuid() == 0 && !user) {
            throw std::runtime_error("no user nobody to run sway as");
        }
        std::filesystem::create_directories(runtime_);
        std::filesystem::create_directories(folder / "home");
        // `folder` and the one above it (a test's private temporary folder) are only traversed.
        for (const auto& path : {folder.parent_path(), folder}) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec);
        }
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        const std::filesystem::path config = folder / "sway.conf";
        {
            std::ofstream file(config);
            for (std::size_t i = 0; i < outputs.size(); ++i) {
                const SwayOutput& o = outputs[i];
                file << "output HEADLESS-" << i + 1 << " resolution " << o.width << 'x' << o.height
                     << " position " << o.x << " 0 scale " << o.scale
                     << " bg #3060a0 solid_color\n";
            }
            file << "default_border none\n";
        }
        ::chmod(config.c_str(), 0644);
        if (user) {
            for (const auto& path : {runtime_, folder / "home"}) {
                if (::chown(path.c_str(), user->uid, user->gid) != 0) {
                    throw std::runtime_error("cannot hand a folder to nobody");
                }
            }
        }
        sway_ = std::make_unique<Process>(Launch{
            .argv = {"sway", "-c", config.string()},
            .environment = {{"HOME", (folder / "home").string()},
                            {"XDG_RUNTIME_DIR", runtime_.string()},
                            {"WLR_BACKENDS", "headless"},
                            {"WLR_HEADLESS_OUTPUTS", std::to_string(made.value_or(outputs.size()))},
                            {"WLR_LIBINPUT_NO_DEVICES", "1"},
                            {"WLR_RENDERER", "pixman"},
                            {"DISPLAY", ""},
                            {"WAYLAND_DISPLAY", ""}},
            .out = folder / "sway.out",
            .err = folder / "sway.err",
            .asUser = user});
        if (!waitUntil([this] { return !socket().empty() && !ipcSocket().empty(); })) {
            throw std::runtime_error("sway did not start: " + readText(folder / "sway.err"));
        }
    }

    const std::filesystem::path& runtimeFolder() const { return runtime_; }

    // The Wayland socket's name ("wayland-1"), empty until it exists.
    std::string socket() const { return firstIn("wayland-", ".lock"); }

    // Runs swaymsg with `arguments`; true when it succeeded.
    bool message(const std::string& arguments) const {
        return outputOf("SWAYSOCK=" + (runtime_ / ipcSocket()).string() + " swaymsg " + arguments +
                        " 2>&1")
                   .find("\"success\": true") != std::string::npos;
    }

    // A screenshot of one output (by default all), in device pixels.
    std::shared_ptr<const Picture> screenshot(const std::filesystem::path& file,
                                              const std::string& output = "") const {
        const std::string command = "XDG_RUNTIME_DIR=" + runtime_.string() +
                                    " WAYLAND_DISPLAY=" + socket() + " grim " +
                                    (output.empty() ? "" : "-o " + output + " ") + file.string();
        if (std::system(command.c_str()) != 0) {
            return nullptr;
        }
        const auto bytes = readBytes(file);
        return Picture::decodePng(bytes);
    }

  private:
    std::string ipcSocket() const { return firstIn("sway-ipc.", "~"); }

    std::string firstIn(const std::string& prefix, const std::string& notEnding) const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime_, error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix) && !name.ends_with(notEnding)) {
                return name;
            }
        }
        return {};
    }

  public:
    // Plugs in the next output, as a monitor plugged in.
    bool addOutput() const { return message("create_output"); }

    // Ends the compositor, as a crash would.
    void kill() { sway_.reset(); }

  private:
    std::filesystem::path runtime_;
    std::unique_ptr<Process> sway_;
};

// Counts the pixels of `shown` at (x, y) onwards that differ from the opaque pixels of
// `expected` by more than `tolerance` levels in a channel. Both are premultiplied ARGB32.
inline int differingPixels(const Picture& shown, int x, int y, const Picture& expected,
                           int tolerance = 3) {
    int differing = 0;
    for (int row = 0; row < expected.height(); ++row) {
        for (int column = 0; column < expected.width(); ++column) {
            const std::uint32_t want = expected.pixel(column, row);
            if ((want >> 24) != 0xff) {
                continue; // the edge of the rounded shape blends with what is below
            }
            const std::uint32_t got = x + column < shown.width() && y + row < shown.height()
                                          ? shown.pixel(x + column, y + row)
                                          : 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = static_cast<int>((want >> shift) & 0xff);
                const int b = static_cast<int>((got >> shift) & 0xff);
                if (a - b > tolerance || b - a > tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

// Writes the `width` × `height` pixels of `screen` from (x, y) as the README's picture `name`
// into the folder TIRELO_SCREENSHOTS names, when it names one: the pictures are the tests' own
// views of the desktop.
inline void writeReadmePicture(const Picture& screen, int x, int y, int width, int height,
                               const std::string& name) {
    const char* folder = std::getenv("TIRELO_SCREENSHOTS");
    if (folder == nullptr) {
        return;
    }
    const std::uint32_t* first =
        screen.pixels() + static_cast<std::ptrdiff_t>(y) * screen.width() + x;
    const auto png = encodePng(first, width, height, screen.stride(), {3, PngFilter::adaptive});
    ASSERT_TRUE(png) << name;
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << *png;
}

} // namespace tirelo::testing
