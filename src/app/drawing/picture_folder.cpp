/*
 * Saves each drawn widget as a file in one folder and lists its path on the output stream. take()
 * receives a drawing, put() turns the widget's suffix into a path, and write() saves the bytes and
 * then prints that path, so a path is listed only once its file has been written.
 */
#include "app/drawing/picture_folder.h"

#include "app/drawing/drawing_options.h"
#include "system/atomic_file.h"
#include "system/descriptor.h"

namespace tirelo {

std::filesystem::path PictureFolder::fileOf(std::string_view suffix) const {
    return settings_.folder / (settings_.namePrefix + std::string(suffix) + "." +
                               std::string(extensionOf(settings_.format)));
}

void describeEntry(std::ostream& err, std::string_view kind, WidgetRequest request,
                   std::chrono::system_clock::time_point entry,
                   std::optional<std::chrono::system_clock::time_point> reload) {
    err << kind << ": " << nameOf(request) << " entry of " << localTimeText(entry);
    if (reload) {
        err << ", reload after " << localTimeText(*reload);
    }
    err << '\n';
}

Status PictureFolder::write(const std::filesystem::path& path, std::string_view bytes) const {
    if (Status written = writeFileAtomically(path, bytes); !written) {
        return Failure{"cannot write " + path.string() + ": " + written.reason()};
    }
    const std::string line = oneLine(path.string()) + "\n";
    if (settings_.listWithoutWaiting && io_.outDescriptor >= 0) {
        // The line goes straight to the descriptor, past the stream's buffer. Text still waiting
        // in the stream would come out after it without this flush.
        io_.out.flush();
        writeLinesWithoutWaiting(io_.outDescriptor, line);
    } else {
        io_.out << line << std::flush;
    }
    return {};
}

Status PictureFolder::put(std::string_view suffix, std::string_view file) const {
    return write(fileOf(suffix), file);
}

Status PictureFolder::take(const DrawnWidget& widget, Drawing drawing) {
    if (settings_.verbose) {
        // Described before the drawing is checked, so a drawing refused below is still reported.
        const RequestAnswer& answer = widget.hosted.answer;
        describeEntry(io_.err, widget.widget.kind(), widget.hosted.request, answer.entry.date,
                      answer.reload ? std::optional(answer.reload->date) : std::nullopt);
    }
    const auto* file = std::get_if<std::string>(&drawing);
    if (file == nullptr) {
        return Failure{"a picture folder takes encoded files"};
    }
    // Returning here means a failed picture leaves no new layout dump. The dump itself goes
    // through write() too and is listed like a picture.
    if (Status written = put(widget.suffix, *file); !written) {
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
