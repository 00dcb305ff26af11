#include "app/drawing/picture_folder.h"

#include "app/drawing/drawing_options.h"
#include "system/atomic_file.h"

namespace tirelo {

std::filesystem::path PictureFolder::fileOf(std::string_view suffix) const {
    return settings_.folder / (settings_.namePrefix + std::string(suffix) + "." +
                               std::string(extensionOf(settings_.format)));
}

Status PictureFolder::write(const std::filesystem::path& path, std::string_view bytes) {
    if (Status written = writeFileAtomically(path, bytes); !written) {
        return Failure{"cannot write " + path.string() + ": " + written.reason()};
    }
    io_.out << oneLine(path.string()) << '\n' << std::flush;
    return {};
}

Status PictureFolder::take(const DrawnWidget& widget, Drawing drawing) {
    if (settings_.verbose) {
        const RequestAnswer& answer = widget.hosted.answer;
        io_.err << widget.widget.kind() << ": " << nameOf(widget.hosted.request) << " entry of "
                << localTimeText(answer.entry.date);
        if (answer.reload) {
            io_.err << ", reload after " << localTimeText(answer.reload->date);
        }
        io_.err << '\n';
    }
    const auto* file = std::get_if<std::string>(&drawing);
    if (file == nullptr) {
        return Failure{"a picture folder takes encoded files"};
    }
    if (Status written = write(fileOf(widget.suffix), *file); !written) {
        return written;
    }
    if (settings_.dumpLayout) {
        const std::filesystem::path dump =
            settings_.folder / (settings_.namePrefix + std::string(widget.suffix) + ".layout.json");
        return write(dump, dumpJson(widget.hosted.layout) + "\n");
    }
    return {};
}

} // namespace tirelo
