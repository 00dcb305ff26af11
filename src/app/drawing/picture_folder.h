#pragma once

// The output folder of `render` and `gallery` (a drawing sink) and of `watch` (which writes the
// drawing service's answers there): each widget becomes a file, replaced atomically, and its
// name is listed on the output stream.

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/commands/commands.h"
#include "app/drawing/drawing_path.h"

namespace tirelo {

struct PictureFolderSettings {
    std::filesystem::path folder;
    OutputFormat format = OutputFormat::png;
    std::string namePrefix;  // put before the kind suffix in each file name
    bool dumpLayout = false; // also write <name>.layout.json, the laid-out tree
    bool verbose = false;    // describe each request on the error stream
    // List the files without ever waiting for the output stream's reader (for a loop that a
    // stalled reader must not hold up): the lines it has no room for are dropped.
    bool listWithoutWaiting = false;
};

// Says on `err` which entry of its timeline a widget of kind `kind` shows, and when it reloads.
void describeEntry(std::ostream& err, std::string_view kind, WidgetRequest request,
                   std::chrono::system_clock::time_point entry,
                   std::optional<std::chrono::system_clock::time_point> reload);

class PictureFolder : public DrawingSink {
  public:
    PictureFolder(PictureFolderSettings settings, const CommandOutput& io)
        : settings_(std::move(settings)), io_(io) {}

    Status take(const DrawnWidget& widget, Drawing drawing) override;

    // Writes `file` as the picture of the widget of kind suffix `suffix`, and lists it.
    Status put(std::string_view suffix, std::string_view file) const;
    // The file a widget of this kind suffix is written to.
    std::filesystem::path fileOf(std::string_view suffix) const;

  private:
    Status write(const std::filesystem::path& path, std::string_view bytes) const;

    PictureFolderSettings settings_;
    const CommandOutput& io_;
};

} // namespace tirelo
