/*
 * Runs the `gallery` command: draws each widget in each state as a PNG, then writes an index.html
 * that shows them. addGalleryCommand() registers the options and leaves a function in `chosen`;
 * the drawing happens in runGallery() when that function is called. The first failure ends the
 * run, and files already written stay in the folder. The index is written last, so it names only
 * pictures that were written in this run.
 */
#include "app/gallery_command.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gallery_page.h"
#include "app/gallery_states.h"
#include "app/output_file.h"
#include "app/stand_in_mascot.h"
#include "app/tirelo_widget_bundle.h"
#include "platform/host/host_driver.h"
#include "platform/toolkit/pango_text.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

struct GallerySettings {
    std::string out = "gallery";
    std::optional<std::string> dataDir;
    int scale = 2;
};

struct MascotChoice {
    SharedPicture picture;
    std::string note;
};

// A data folder whose mascot cannot be loaded does not stop the gallery: the drawn one takes its
// place. The note tells the page's reader which case applied.
MascotChoice chooseMascot(const GallerySettings& settings) {
    if (settings.dataDir) {
        const DataFolder folder = DataFolder::at(*settings.dataDir);
        if (SharedPicture mascot = loadMascot(folder)) {
            return {std::move(mascot), "Mascot: " + folder.mascotFile().string() + "."};
        }
        return {standInMascot(),
                "Mascot: a stand-in drawn by the program (" + folder.mascotFile().string() +
                    " could not be read)."};
    }
    return {standInMascot(),
            "Mascot: a stand-in drawn by the program (give --data-dir to use a real "
            "widget-mascotte.png)."};
}

int runGallery(const GallerySettings& settings, const CommandOutput& io) {
    const std::filesystem::path out(settings.out);
    std::error_code error;
    std::filesystem::create_directories(out, error);
    // is_directory() sets `error` again. The message therefore gives the system's reason if there
    // is one, and "not a folder" if the path simply is something else.
    if (error || !std::filesystem::is_directory(out, error)) {
        reportError(io, "cannot create output folder " + out.string() + ": " +
                            (error ? error.message() : std::string("not a folder")));
        return exitFailure;
    }

    const MascotChoice mascot = chooseMascot(settings);
    // The widgets' configurations without their provider: the gallery makes the entries itself.
    const std::vector<StaticConfiguration<TireloProvider>> widgets{
        SafeToSpendWidget{}.body(), BudgetWidget{}.body(), UpcomingWidget{}.body()};
    const TextMeasurer& measurer = pangoTextMeasurer();
    // Taken once, so all entries share the same date and the rows differ only in their data and
    // mascot.
    const auto now = std::chrono::system_clock::now();

    std::vector<GalleryRow> rows;
    for (const GalleryState& state : galleryStates()) {
        GalleryRow row{state.caption, {}};
        const TireloEntry entry{now, state.data, state.withMascot ? mascot.picture : nullptr};
        for (const auto& widget : widgets) {
            // Just the first supported family is drawn, and front() needs the list to have one.
            // The layout, the render options and the size on the page must all use this same
            // family.
            const WidgetFamily family = widget.supportedFamilies().front();
            const LayoutNode laidOut = layoutWidget(widget.content(entry), family, measurer);
            const std::optional<std::string> png =
                render(laidOut, widgetRenderOptions(family, settings.scale, OutputFormat::png));
            if (!png) {
                reportError(io, "cannot draw " + widget.kind() + " (" + state.caption + ")");
                return exitFailure;
            }
            // The state "over-budget" gives "over-budget-", the widget's kind suffix and ".png".
            // The bare name also serves as the link in the page, because index.html lies in the
            // same folder.
            const std::string file =
                state.id + "-" + std::string(kindSuffixOf(widget.kind())) + ".png";
            // A value here is the text of a problem; an empty optional means the file was written.
            if (auto problem = writeFileAtomically(out / file, *png)) {
                reportError(io, "cannot write " + (out / file).string() + ": " + *problem);
                return exitFailure;
            }
            io.out << (out / file).string() << '\n';
            const Size size = sizeOf(family);
            // The size is in points whatever the scale, so at scale 2 the picture has twice as
            // many pixels each way as the page's layout gives it.
            row.pictures.push_back({file, widget.displayName(), size.width, size.height});
        }
        rows.push_back(std::move(row));
    }

    const std::filesystem::path index = out / "index.html";
    if (auto problem = writeFileAtomically(index, galleryPage("Tirelo widgets", mascot.note, rows))) {
        reportError(io, "cannot write " + index.string() + ": " + *problem);
        return exitFailure;
    }
    io.out << index.string() << '\n' << std::flush;
    return exitSuccess;
}

} // namespace

void addGalleryCommand(CLI::App& app, ChosenCommand& chosen) {
    // The options write into these settings while the command line is parsed, after this function
    // has returned. The callback's copy of the pointer, and then the one in `chosen.run`, keep
    // them alive until the run.
    auto settings = std::make_shared<GallerySettings>();
    CLI::App* command = app.add_subcommand(
        "gallery", "Draw every widget in the states a designer reviews (sample, empty states, "
                   "edge cases, with and without mascot) as PNGs, with an index.html that shows "
                   "them side by side.");
    // default_str() sets the text shown in the help, while the value used comes from
    // GallerySettings. Change the two together.
    command->add_option("--out", settings->out, "Output folder, created if needed")
        ->type_name("DIR")
        ->default_str("./gallery");
    command->add_option("--data-dir", settings->dataDir,
                        "Take the mascot (widget-mascotte.png) from this folder; without it a "
                        "stand-in drawn by the program is used")
        ->type_name("DIR");
    command->add_option("--scale", settings->scale, "Device pixels per point: 1, 2 or 3")
        ->check(CLI::IsMember({1, 2, 3}))
        ->type_name("SCALE")
        ->default_str("2");
    command->callback([&chosen, settings] {
        chosen.run = [settings](const CommandOutput& io) { return runGallery(*settings, io); };
    });
}

} // namespace tirelo
