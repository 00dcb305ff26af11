#pragma once

// The drawing sink of `render` and `watch`: each widget becomes a file in the output folder,
// replaced atomically, and its name is listed on the output stream.

#include <filesystem>
#include <string>

#include "app/commands/commands.h"
#include "app/drawing/drawing_path.h"

namespace tirelo {

struct PictureFolderSettings {
    std::filesystem::path folder;
    OutputFormat format = OutputFormat::png;
    std::string namePrefix;  // put before the kind suffix in each file name
    bool dumpLayout = false; // also write <name>.layout.json, the laid-out tree
    bool verbose = false;    // describe each request on the error stream
};

class PictureFolder : public DrawingSink {
  public:
    PictureFolder(PictureFolderSettings settings, const CommandOutput& io)
        : settings_(std::move(settings)), io_(io) {}

    Status take(const DrawnWidget& widget, Drawing drawing) override;

    // The file a widget of this kind suffix is written to.
    std::filesystem::path fileOf(std::string_view suffix) const;

  private:
    Status write(const std::filesystem::path& path, std::string_view bytes);

    PictureFolderSettings settings_;
    const CommandOutput& io_;
};

} // namespace tirelo
