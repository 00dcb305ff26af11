/*
 * Draws the three widgets once per gallery state and writes an HTML page that shows the pictures.
 * The bundle's own provider is bypassed: showing() swaps in a StateProvider that answers with a
 * ready entry, while kind, texts, sizes and content function stay the bundle's. For each state a
 * GalleryRowSink receives the drawings, saves them and collects the row for the page. The order in
 * runGallery matters: output folder, confinement, mascot, pictures, and the page last.
 */
#include "app/commands/gallery_command.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_confinement.h"
#include "app/drawing/drawing_options.h"
#include "app/drawing/picture_folder.h"
#include "app/gallery/gallery_page.h"
#include "app/gallery/gallery_states.h"
#include "app/gallery/stand_in_mascot.h"
#include "system/atomic_file.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

struct GallerySettings {
    std::string out = "gallery";
    std::optional<std::string> dataDir;
    // Each state's entry is the one answer of its provider.
    DrawingOptions drawing{.request = WidgetRequest::snapshot};
};

struct MascotChoice {
    SharedPicture picture;
    std::string note;
};

MascotChoice chooseMascot(const GallerySettings& settings) {
    if (settings.dataDir) {
        const DataFolder folder = DataFolder::at(*settings.dataDir);
        if (SharedPicture mascot = loadMascot(folder)) {
            return {std::move(mascot), "Mascot: " + folder.mascotFile().string() + "."};
        }
        return {standInMascot(), "Mascot: a stand-in drawn by the program (" +
                                     folder.mascotFile().string() + " could not be read)."};
    }
    return {standInMascot(),
            "Mascot: a stand-in drawn by the program (give --data-dir to use a real "
            "widget-mascotte.png)."};
}

// Answers every request with the one entry of a gallery state.
class StateProvider {
  public:
    using Entry = TireloEntry;

    explicit StateProvider(TireloEntry entry) : entry_(std::move(entry)) {}

    TireloEntry placeholder(const TimelineProviderContext& /*context*/) const { return entry_; }
    void getSnapshot(const TimelineProviderContext& /*context*/,
                     const std::function<void(const TireloEntry&)>& completion) const {
        completion(entry_);
    }
    void getTimeline(const TimelineProviderContext& /*context*/,
                     const std::function<void(const Timeline<TireloEntry>&)>& completion) const {
        // The entry's own date serves as the reload date. The gallery asks for snapshots, as set
        // in GallerySettings, so this answer is there to complete the provider.
        completion(Timeline<TireloEntry>{{entry_}, TimelineReloadPolicy::after(entry_.date)});
    }

  private:
    TireloEntry entry_;
};

// A widget of the bundle showing `entry` whatever it is asked.
Widget showing(const StaticConfiguration<TireloProvider>& widget, const TireloEntry& entry) {
    // The content lambda captures the configuration by value, so the returned widget does not
    // depend on the caller's object staying alive.
    return StaticConfiguration<StateProvider>(
               widget.kind(), StateProvider(entry),
               [widget](const TireloEntry& shown) { return widget.content(shown); })
        .configurationDisplayName(widget.displayName())
        .description(widget.description())
        .supportedFamilies(widget.supportedFamilies());
}

// Writes the pictures of one state as <state>-<kind suffix>.png and lists them for its row.
class GalleryRowSink : public DrawingSink {
  public:
    GalleryRowSink(const std::filesystem::path& out, const GalleryState& state,
                   const CommandOutput& io)
        : folder_({out, OutputFormat::png, state.id + "-", false, false}, io), row_{state.caption,
                                                                                    {}} {}

    // The picture is saved before it is listed, so a failed write leaves no entry for a missing
    // file in the row.
    Status take(const DrawnWidget& widget, Drawing drawing) override {
        if (Status written = folder_.take(widget, std::move(drawing)); !written) {
            return written;
        }
        const Size size = sizeOf(widget.hosted.family);
        // The bare file name is enough because index.html lies in the same folder. The size is the
        // widget family's own, without the --scale factor.
        row_.pictures.push_back({folder_.fileOf(widget.suffix).filename().string(),
                                 widget.widget.displayName(), size.width, size.height});
        return {};
    }

    // Moves the row out, so it can be called only on a sink that is being given up.
    GalleryRow row() && { return std::move(row_); }

  private:
    PictureFolder folder_;
    GalleryRow row_;
};

// A failure of the folder, the confinement, a whole drawing or the page ends the command at once.
// Without --data-dir, the output folder also serves as the one folder to read.
int runGallery(const GallerySettings& settings, const CommandOutput& io) {
    const std::filesystem::path out(settings.out);
    // Must come before the confinement: creating the folder writes outside it.
    if (Status prepared = prepareOutputFolder(out); !prepared) {
        reportError(io, "cannot create output folder " + out.string() + ": " + prepared.reason());
        return exitFailure;
    }

    // Like render: from here on the process reads only the fonts and the folder of the mascot,
    // and writes only in the output folder; no network, no signals beyond itself.
    if (const Result<ConfinementResult> confined =
            confineDrawing(settings.dataDir ? std::filesystem::path(*settings.dataDir) : out, out);
        !confined) {
        reportError(io, confined.reason());
        return exitFailure;
    }
    const MascotChoice mascot = chooseMascot(settings);
    // The widgets' configurations without their provider: the gallery makes the entries itself.
    const std::vector<StaticConfiguration<TireloProvider>> configurations{
        SafeToSpendWidget{}.body(), BudgetWidget{}.body(), UpcomingWidget{}.body()};
    // One instant dates every entry and is also the clock given to drawWidgets, so the two agree
    // in all states.
    const auto now = std::chrono::system_clock::now();

    std::vector<GalleryRow> rows;
    int status = exitSuccess;
    for (const GalleryState& state : galleryStates()) {
        const TireloEntry entry{now, state.data, state.withMascot ? mascot.picture : nullptr};
        std::vector<Widget> widgets;
        for (const auto& configuration : configurations) {
            widgets.push_back(showing(configuration, entry));
        }
        // A new sink for each state, since the file prefix and the row belong to one state.
        GalleryRowSink sink(out, state, io);
        const Result<DrawingReport> drawn =
            drawWidgets(widgets, settings.drawing, sink, [now] { return now; });
        if (!drawn) {
            reportError(io, drawn.reason() + " (" + state.caption + ")");
            return exitFailure;
        }
        // A single failed widget is reported and remembered in the status, but the other states
        // are still drawn and the page is still written.
        for (const WidgetFailure& failure : drawn->failures) {
            reportError(io, failure.reason + " (" + state.caption + ")");
            status = exitFailure;
        }
        rows.push_back(std::move(sink).row());
    }

    // Written last, so a run that ends early on a drawing error leaves no new page.
    const std::filesystem::path index = out / "index.html";
    if (Status written =
            writeFileAtomically(index, galleryPage("Tirelo widgets", mascot.note, rows));
        !written) {
        reportError(io, "cannot write " + index.string() + ": " + written.reason());
        return exitFailure;
    }
    // Printed even when some widgets failed; the status tells the difference.
    io.out << oneLine(index.string()) << '\n' << std::flush;
    return status;
}

} // namespace

void addGalleryCommand(CLI::App& app, ChosenCommand& chosen) {
    // Shared because the options write into its fields during parsing and the stored command reads
    // them later, after this function has returned.
    auto settings = std::make_shared<GallerySettings>();
    CLI::App* command = app.add_subcommand(
        "gallery", "Draw every widget in the states a designer reviews (sample, empty states, "
                   "edge cases, with and without mascot) as PNGs, with an index.html that shows "
                   "them side by side.");
    // default_str only sets the text shown in the help; the value used comes from
    // GallerySettings::out.
    command->add_option("--out", settings->out, "Output folder, created if needed")
        ->type_name("DIR")
        ->default_str("./gallery");
    command
        ->add_option("--data-dir", settings->dataDir,
                     "Take the mascot (widget-mascotte.png) from this folder; without it a "
                     "stand-in drawn by the program is used")
        ->type_name("DIR");
    addScaleOption(*command, settings->drawing.scale);
    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runGallery(*settings, io); };
    });
}

} // namespace tirelo
