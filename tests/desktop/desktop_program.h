#pragma once

// The `desktop` command run as a user would, against a display server, with its own settings
// and runtime folders and the built-in sample as its data.

#include <regex>
#include <sstream>

#include "desktop/display_servers.h"

namespace tirelo::testing {

class DesktopProgram {
  public:
    // A folder with the data folder (the sample snapshot), config/ and run/.
    explicit DesktopProgram(const TempFolder& folder) : folder_(folder) {
        std::filesystem::create_directories(folder / "data");
        std::filesystem::create_directories(folder / "config");
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
        writeSnapshot(outputOf(std::string(TIRELO_PROGRAM) + " sample"));
    }

    // Replaces widget.json by rename, as the application does.
    void writeSnapshot(const std::string& json) const {
        folder_.write("data/widget.json.new", json);
        std::filesystem::rename(folder_ / "data/widget.json.new", folder_ / "data/widget.json");
    }

    // Starts `desktop` with `environment` and `options` after --data-dir; through `program` when
    // given (the desktop host's own executable, say) in place of `tirelo-widgets`.
    void start(Environment environment, const std::vector<std::string>& options = {},
               const std::string& program = TIRELO_PROGRAM) {
        std::vector<std::string> argv{program, "desktop", "--data-dir", (folder_ / "data").string(),
                                      "--verbose"};
        argv.insert(argv.end(), options.begin(), options.end());
        environment.emplace("XDG_CONFIG_HOME", (folder_ / "config").string());
        environment.emplace("XDG_RUNTIME_DIR", (folder_ / "run").string());
        ++runs_;
        process_ = std::make_unique<Process>(Launch{.argv = std::move(argv),
                                                    .environment = std::move(environment),
                                                    .out = folder_ / "stdout",
                                                    .err = errorFile()});
    }

    Process& process() { return *process_; }
    std::filesystem::path errorFile() const {
        return folder_ / ("stderr." + std::to_string(runs_));
    }
    std::string errors() const { return readText(errorFile()); }
    std::filesystem::path positionsFile() const {
        return folder_ / "config/tirelo-widgets/positions.ini";
    }

    // How many drawings its error stream reported (each answer's "drawn in N ms").
    int drawings() const {
        const std::string text = errors();
        int count = 0;
        for (std::size_t at = text.find(" drawn in "); at != std::string::npos;
             at = text.find(" drawn in ", at + 1)) {
            ++count;
        }
        return count;
    }

    // How many times its error stream said a picture reached the screen at `scale`.
    int picturesOnScreen(int scale) const {
        const std::string text = errors();
        const std::string line = ": on screen at " + std::to_string(scale) + "x\n";
        int count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos;
             at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    // Draws the data folder's widgets with `render` at `scale` into `out`.
    std::shared_ptr<const Picture> rendered(const std::string& suffix, int scale) const {
        const auto out = folder_ / ("render" + std::to_string(scale));
        outputOf(std::string(TIRELO_PROGRAM) + " render --data-dir " + (folder_ / "data").string() +
                 " --scale " + std::to_string(scale) + " --out " + out.string());
        const auto bytes = readBytes(out / (suffix + ".png"));
        return Picture::decodePng(bytes);
    }

  private:
    const TempFolder& folder_;
    std::unique_ptr<Process> process_;
    int runs_ = 0;
};

} // namespace tirelo::testing
