// The whole road through the real program: data files in a folder, `render`, pictures out.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_folder.h"
#include "toolkit/geometry.h"
#include "toolkit/picture.h"

namespace tirelo {
namespace {

using testing::Process;
using testing::programLaunch;
using testing::ProgramResult;
using testing::readText;
using testing::runProgram;
using testing::TempFolder;

struct Rgba {
    int r, g, b, a;
};

// Straight (not premultiplied) colour of a pixel of a decoded PNG.
Rgba colourAt(const Picture& picture, int x, int y) {
    const std::uint32_t p = picture.pixel(x, y);
    const int a = static_cast<int>(p >> 24);
    auto straight = [a](std::uint32_t c) {
        return a == 0 ? 0 : static_cast<int>((c & 0xFFu) * 255u / static_cast<unsigned>(a));
    };
    return {straight(p >> 16), straight(p >> 8), straight(p), a};
}

SharedPicture loadPng(const std::filesystem::path& path) {
    const std::string bytes = readText(path);
    return Picture::decodePng(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool isMagenta(Rgba c) {
    return c.r > 240 && c.g < 15 && c.b > 240 && c.a == 255;
}

using testing::namesIn;

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        data.copy(testing::fixtures() / "app" / "widget.json", "widget.json");
        data.copy(testing::fixtures() / "app" / "mascot.png", "widget-mascotte.png");
    }
    ProgramResult render(std::vector<std::string> args,
                         testing::Environment environment = {}) const {
        args.insert(args.begin(), "render");
        return runProgram(args, work.path(), std::chrono::seconds(60), std::nullopt,
                          std::move(environment));
    }

    TempFolder data;
    TempFolder work;
};

// `render | head -c 1`: the reader of the output goes away before the program lists its files.
// The pictures are all written and the status says success.
TEST_F(EndToEnd, AReaderThatGoesAwayDoesNotStopTheDrawing) {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    ::close(channel[0]); // the reader is gone before the first write
    TempFolder captures;
    testing::Launch launch = programLaunch(
        {"render", "--data-dir", data.path().string(), "--out", (work / "pictures").string()},
        captures);
    launch.outFd = channel[1];
    Process child(std::move(launch));
    ::close(channel[1]);
    EXPECT_EQ(child.exitWithin(std::chrono::seconds(60)), 0);
    EXPECT_EQ(namesIn(work / "pictures"),
              (std::vector<std::string>{"a-venir.png", "budget.png", "reste-a-vivre.png"}));
}

// The program's front without the files beside it (an installation half removed): each
// command says in one line what it cannot find, with status 2.
TEST_F(EndToEnd, AFrontWithoutItsCommandsOrDesktopHostSaysSo) {
    const auto alone = work / "bin" / "tirelo-widgets";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(TIRELO_PROGRAM, alone);
    struct Case {
        std::string command;
        std::string said;
    };
    for (const Case& c : {Case{"render", "tirelo-widgets: cannot load its commands: "},
                          Case{"desktop", "tirelo-widgets: cannot start the desktop host "}}) {
        SCOPED_TRACE(c.command);
        TempFolder captures;
        testing::Launch launch = programLaunch({c.command}, captures);
        launch.argv.front() = alone.string();
        Process child(std::move(launch));
        EXPECT_EQ(child.exitWithin(std::chrono::seconds(10)), 2);
        const std::string said = readText(captures / "stderr");
        EXPECT_TRUE(said.starts_with(c.said)) << said;
        EXPECT_EQ(lineCount(said), 1u) << said;
    }
}

TEST_F(EndToEnd, RendersTheThreeWidgetsFromTheDataFolder) {
    const ProgramResult result = render({"--data-dir", data.path().string(), "--out", "pictures"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "pictures/reste-a-vivre.png\npictures/budget.png\npictures/a-venir.png\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(namesIn(work / "pictures"),
              (std::vector<std::string>{"a-venir.png", "budget.png", "reste-a-vivre.png"}))
        << "no temporary file is left behind";

    struct Expected {
        const char* file;
        int width, height;
        Point mascot; // in pixels at scale 2; (-1, -1) where no mascot may stand
    };
    const Expected widgets[] = {
        {"reste-a-vivre.png", 340, 340, {283, 315}},
        {"budget.png", 340, 340, {-1, -1}},
        {"a-venir.png", 728, 340, {88, 310}},
    };
    for (const Expected& e : widgets) {
        SCOPED_TRACE(e.file);
        const SharedPicture picture = loadPng(work / "pictures" / e.file);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width(), e.width);
        EXPECT_EQ(picture->height(), e.height);

        // The rounded corners are cut away; the top edge is the backdrop's top colour #0A0918.
        EXPECT_EQ(colourAt(*picture, 0, 0).a, 0);
        EXPECT_EQ(colourAt(*picture, e.width - 1, e.height - 1).a, 0);
        const Rgba top = colourAt(*picture, e.width / 2, 1);
        EXPECT_NEAR(top.r, 10, 2);
        EXPECT_NEAR(top.g, 9, 2);
        EXPECT_NEAR(top.b, 24, 2);
        EXPECT_EQ(top.a, 255);

        if (e.mascot.x >= 0) {
            EXPECT_TRUE(isMagenta(
                colourAt(*picture, static_cast<int>(e.mascot.x), static_cast<int>(e.mascot.y))));
        } else {
            // The budget's halo sits in the bottom-right corner, in the snapshot's orange
            // accent #F5A623, and the mascot never shows.
            const Rgba halo = colourAt(*picture, 300, 300);
            EXPECT_GT(halo.r, halo.b + 20);
            EXPECT_FALSE(isMagenta(colourAt(*picture, 283, 315)));
        }
    }
}

TEST_F(EndToEnd, WithoutSnapshotTheTimelineHaloTakesTheFallbackAccent) {
    std::filesystem::remove(data / "widget.json");
    const ProgramResult result = render(
        {"--data-dir", data.path().string(), "--widget", "budget", "--scale", "1", "--out", "."});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "./budget.png\n");
    const SharedPicture picture = loadPng(work / "budget.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 170);
    const Rgba halo = colourAt(*picture, 150, 150); // #5B5BF5 over the dark gradient
    EXPECT_GT(halo.b, halo.r + 20);
}

TEST_F(EndToEnd, VectorFormatsAndLayoutDumps) {
    const ProgramResult svg = render({"--data-dir", data.path().string(), "--format", "svg",
                                      "--widget", "a-venir", "--dump-layout", "--out", "v"});
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.out, "v/a-venir.svg\nv/a-venir.layout.json\n");
    const std::string svgText = readText(work / "v" / "a-venir.svg");
    EXPECT_TRUE(svgText.starts_with("<?xml")) << svgText.substr(0, 40);
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    EXPECT_NE(svgText.find("</svg>"), std::string::npos);
    const std::string dump = readText(work / "v" / "a-venir.layout.json");
    EXPECT_NE(dump.find("\"widget\""), std::string::npos);
    EXPECT_NE(dump.find("Rent"), std::string::npos);

    const ProgramResult pdf = render({"--data-dir", data.path().string(), "--format", "pdf",
                                      "--request", "placeholder", "--out", "v"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    for (const char* name : {"reste-a-vivre.pdf", "budget.pdf", "a-venir.pdf"}) {
        SCOPED_TRACE(name);
        const std::string pdfText = readText(work / "v" / name);
        EXPECT_TRUE(pdfText.starts_with("%PDF-"));
        EXPECT_NE(pdfText.rfind("%%EOF"), std::string::npos);
    }
}

// The texts of a PDF page or an SVG picture are text: a reader can search and copy them.
// pdftotext (poppler-utils) reads a PDF's back, and an XML reader (xmllint) the SVG's text
// elements: the amounts' digits drawn in equal boxes and their U+2212 minus signs included, and
// characters drawn by the fallback faces of other scripts.
TEST_F(EndToEnd, VectorTextsCanBeExtracted) {
    struct Case {
        std::filesystem::path snapshot;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases{
        {testing::fixtures() / "app" / "widget.json",
         {"Upcoming", "930 €", "−890 €", "−40 €", "in 3 d", "612 €", "until Nov 28", "43 € per day",
          "210 € left", "all envelopes on track"}},
        {testing::fixtures() / "app" / "scripts" / "widget.json",
         {"1 019 €", "−890 €", "+2 950 €", "Loyer 家賃 월세", "Ելեկտրականություն", "ელექტროენერგია",
          "ደመወዝ", "14 दिन", "14 நாள்", "до 28 ноября", "88 € ανά ημέρα", "1 φάκελος"}},
        // Right-to-left texts read in logical order, not reversed as drawn.
        {testing::fixtures() / "app" / "right-to-left" / "widget.json",
         {"בנובמבר", "משכורת", "متبقية", "إيجار الشقة؛ شهري", "ظرف واحد للمراقبة", "مستعد؟"}},
    };
    // What a reader gets from each format: a program given the file, printing the text.
    struct Reader {
        std::string format;
        std::vector<std::string> before; // the arguments before the file's path
        std::vector<std::string> after;
        // xmllint prints each text node on a line of its own: the nodes are joined back, as a
        // viewer reads the runs of one text element together.
        bool joinLines = false;
    };
    const std::vector<Reader> readers{
        {"pdf", {"pdftotext", "-enc", "UTF-8"}, {"-"}},
        {"svg", {"xmllint", "--xpath", "//*[local-name()='text']//text()"}, {}, true},
    };
    // cairo 1.16 keeps one array (768 bytes) when it writes a subset of a CJK face into a PDF,
    // and cairo ships without the symbols a suppression could name that place by. These renders
    // are therefore not checked for leaks under the address sanitizer; the other tests' renders
    // to PDF and SVG (without CJK) still are.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const testing::Environment withoutLeakCheck{
        {"ASAN_OPTIONS", std::string(asanOptions ? asanOptions : "") + ":detect_leaks=0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshot.string());
        const TempFolder folder;
        folder.copy(c.snapshot, "widget.json");
        for (const Reader& reader : readers) {
            const std::string& format = reader.format;
            SCOPED_TRACE(format);
            const ProgramResult drawn =
                render({"--request", "snapshot", "--data-dir", folder.path().string(), "--format",
                        format, "--out", format},
                       withoutLeakCheck);
            ASSERT_EQ(drawn.status, 0) << drawn.err;
            std::string extracted;
            for (const char* name : {"reste-a-vivre", "budget", "a-venir"}) {
                const std::filesystem::path text = work / format / (std::string(name) + ".txt");
                std::vector<std::string> argv = reader.before;
                argv.push_back((work / format / (std::string(name) + "." + format)).string());
                argv.insert(argv.end(), reader.after.begin(), reader.after.end());
                Process extractor({.argv = argv, .out = text});
                ASSERT_EQ(extractor.exitWithin(std::chrono::seconds(30)), 0)
                    << argv.front() << " could not read " << name;
                std::string read = readText(text);
                if (reader.joinLines) {
                    std::erase(read, '\n');
                }
                extracted += read;
            }
            for (const std::string& expected : c.texts) {
                EXPECT_NE(extracted.find(expected), std::string::npos)
                    << "\"" << expected << "\" is not in the extracted text:\n"
                    << extracted;
            }
        }
    }
}

// Every character of the snapshots the tests use has an installed face: the layout dump counts
// none drawn as a box, and names the faces each text is drawn with.
TEST_F(EndToEnd, EverySnapshotOfTheFixturesIsDrawnWithoutAMissingCharacter) {
    for (const std::filesystem::path& snapshot :
         {testing::fixtures() / "app" / "widget.json",
          testing::fixtures() / "app" / "scripts" / "widget.json",
          testing::fixtures() / "app" / "right-to-left" / "widget.json",
          testing::fixtures() / "model" / "sample.json"}) {
        SCOPED_TRACE(snapshot.string());
        const TempFolder folder;
        folder.copy(snapshot, "widget.json");
        const ProgramResult drawn = render({"--request", "snapshot", "--data-dir",
                                            folder.path().string(), "--dump-layout", "--out", "d"});
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        for (const char* name : {"reste-a-vivre", "budget", "a-venir"}) {
            const std::string dump = readText(work / "d" / (std::string(name) + ".layout.json"));
            EXPECT_NE(dump.find("\"faces\":[\""), std::string::npos) << name;
            std::size_t missing = 0;
            for (std::size_t at = dump.find("\"missing\":"); at != std::string::npos;
                 at = dump.find("\"missing\":", at + 1)) {
                EXPECT_EQ(dump.compare(at, 11, "\"missing\":0"), 0) << dump.substr(at, 20);
                ++missing;
            }
            EXPECT_GT(missing, 2U) << name;
        }
    }
}

TEST_F(EndToEnd, RenderIsTheDefaultCommandAndOutIsTheDefaultFolder) {
    const ProgramResult result = runProgram({"--widget", "budget", "--scale", "1"}, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "out/budget.png\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(work / "out" / "budget.png"));
}

TEST_F(EndToEnd, BadDataFolderOrOutputFolderIsOneLineAndStatusTwo) {
    work.write("a-file", "not a folder");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"missing data folder", {"--data-dir", (data / "nowhere").string()}, "data folder"},
        {"data folder that is a file", {"--data-dir", (work / "a-file").string()}, "data folder"},
        {"output folder under a file", {"--out", "a-file/pictures"}, "output folder"},
        {"output folder that is a file", {"--out", "a-file"}, "output folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = render(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

TEST_F(EndToEnd, MissingFontsNameTheFileAndThePackagesOnOneLineAndStatusTwo) {
    const TempFolder fonts;
    const std::string says = "fonts not found (" + (fonts / "Inter-Regular.otf").string() +
                             "): install the Debian packages fonts-inter, fonts-noto-core, "
                             "fonts-noto-ui-core, fonts-noto-cjk and fonts-noto-color-emoji";
    const std::string dataDir = data.path().string();
    // watch finds it in its drawing process, before its first round.
    for (const char* command : {"render", "gallery", "watch"}) {
        SCOPED_TRACE(command);
        const ProgramResult result = runProgram(
            {command, "--data-dir", dataDir, "--out", "pictures"}, work.path(),
            std::chrono::seconds(60), std::nullopt, {{"TIRELO_FONT_DIR", fonts.path().string()}});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
        EXPECT_TRUE(namesIn(work / "pictures").empty()) << "nothing drawn";
    }
}

TEST_F(EndToEnd, UnreadableAndUnwritableFoldersByPermission) {
    // Permissions do not bind the superuser: as root, the program runs as "nobody".
    const std::optional<testing::UnprivilegedUser> nobody = testing::nobodyAccount();
    if (::geteuid() == 0 && !nobody) {
        GTEST_SKIP() << "running as root without a \"nobody\" account to drop to";
    }
    std::filesystem::permissions(work.path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    std::filesystem::permissions(data.path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    const auto renderAsUser = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "render");
        return runProgram(args, work.path(), std::chrono::seconds(60), nobody);
    };

    std::filesystem::create_directory(work / "locked");
    std::filesystem::permissions(work / "locked", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_exec);
    const ProgramResult unwritable =
        renderAsUser({"--data-dir", data.path().string(), "--out", "locked"});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_EQ(lineCount(unwritable.err), 1u) << unwritable.err;
    EXPECT_NE(unwritable.err.find("cannot write locked/"), std::string::npos) << unwritable.err;
    EXPECT_TRUE(namesIn(work / "locked").empty());

    std::filesystem::permissions(data.path(), std::filesystem::perms::none);
    const ProgramResult unreadable = renderAsUser({"--data-dir", data.path().string()});
    std::filesystem::permissions(data.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(lineCount(unreadable.err), 1u) << unreadable.err;
    EXPECT_NE(unreadable.err.find("Permission denied"), std::string::npos) << unreadable.err;
}

TEST_F(EndToEnd, CheckThroughTheProgram) {
    data.write("bad.json", "{\"language\": 3}");
    const ProgramResult result = runProgram(
        {"check", (data / "widget.json").string(), (data / "bad.json").string()}, work.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
              (data / "widget.json").string() + ": ok");
    EXPECT_NE(result.out.find((data / "bad.json").string() + ": "), std::string::npos);
}

} // namespace
} // namespace tirelo
