// `gallery`: every state of every widget as a PNG, and the page that shows them.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "app/gallery/gallery_page.h"
#include "app/gallery/gallery_states.h"
#include "support/program.h"
#include "support/temp_folder.h"
#include "toolkit/markup.h"
#include "toolkit/picture.h"

namespace tirelo {
namespace {

using testing::ProgramResult;
using testing::readText;
using testing::runProgram;
using testing::TempFolder;

// Decodes from a view over `bytes`, which stays alive until the decoder returns. The result can be
// null, so callers assert on it before reading its size.
SharedPicture loadPng(const std::filesystem::path& path) {
    const std::string bytes = readText(path);
    return Picture::decodePng(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

TEST(GalleryPage, EscapesTextInElementsAndAttributes) {
    // Comparing the whole string also catches double escaping, such as `&lt;` turning into
    // `&amp;lt;`.
    EXPECT_EQ(markupEscaped("Tom & \"Jerry\" <b>'s</b>"),
              "Tom &amp; &quot;Jerry&quot; &lt;b&gt;&#39;s&lt;/b&gt;");
    const std::string page =
        galleryPage("<T>", "a & b", {{"Row \"1\"", {{"x.png", "<Budget>", 170, 170}}}});
    EXPECT_EQ(page.find("<T>"), std::string::npos);
    EXPECT_EQ(page.find("<Budget>"), std::string::npos);
    EXPECT_NE(page.find("<h2>Row &quot;1&quot;</h2>"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"x.png\" width=\"170\" height=\"170\""), std::string::npos);
}

TEST(Gallery, WritesEveryStateOfEveryWidgetAndTheIndex) {
    TempFolder work;
    // The relative folder `g` resolves against the child's working directory, `work`. Scale 1
    // makes the pixel sizes equal the 170 and 364 expected below.
    const ProgramResult result = runProgram({"gallery", "--out", "g", "--scale", "1"}, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string index = readText(work / "g" / "index.html");
    // This run names no data folder; the last test supplies a mascot there and expects its path in
    // the index instead.
    EXPECT_NE(index.find("stand-in drawn by the program"), std::string::npos);

    struct Widget {
        const char* suffix;
        int width;
    };
    // The states come from the same list the test links against, so a state added to it is checked
    // here without editing the test.
    for (const GalleryState& state : galleryStates()) {
        for (const Widget widget :
             {Widget{"reste-a-vivre", 170}, Widget{"budget", 170}, Widget{"a-venir", 364}}) {
            // The id and suffix join into the file name: `sample` and `budget` give
            // `sample-budget.png`. The index must use that same name as the image source.
            const std::string file = state.id + "-" + widget.suffix + ".png";
            SCOPED_TRACE(file);
            const SharedPicture picture = loadPng(work / "g" / file);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width(), widget.width);
            EXPECT_EQ(picture->height(), 170);
            EXPECT_NE(index.find("src=\"" + file + "\""), std::string::npos);
        }
        // Captions are escaped before the search, because the page holds them in that form; the
        // first test pins the escaping itself.
        EXPECT_NE(index.find("<h2>" + markupEscaped(state.caption) + "</h2>"), std::string::npos);
    }

    // The mascot shows where the widget places it, and the budget widget never shows it.
    auto same = [&](const std::string& a, const std::string& b) {
        // Compares encoded files byte for byte, not decoded pixels, so the equality check below
        // also needs identical drawings to encode identically.
        return readText(work / "g" / a) == readText(work / "g" / b);
    };
    EXPECT_FALSE(same("sample-reste-a-vivre.png", "sample-mascot-reste-a-vivre.png"));
    EXPECT_FALSE(same("sample-a-venir.png", "sample-mascot-a-venir.png"));
    EXPECT_TRUE(same("sample-budget.png", "sample-mascot-budget.png"));
    // The states differ from the sample where the widget shows them.
    EXPECT_FALSE(same("sample-budget.png", "over-budget-budget.png"));
    EXPECT_FALSE(same("sample-reste-a-vivre.png", "negative-reste-a-vivre.png"));
    EXPECT_FALSE(same("no-data-french-a-venir.png", "no-data-english-a-venir.png"));
}

TEST(Gallery, TakesTheMascotOfTheDataFolder) {
    TempFolder work;
    // The mascot must be in place before the program runs. The index is expected to show its path
    // relative, just as `--data-dir data` gives it.
    work.copy(testing::fixtures() / "app" / "mascot.png", "data/widget-mascotte.png");
    const ProgramResult result =
        runProgram({"gallery", "--out", "g", "--scale", "1", "--data-dir", "data"}, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(readText(work / "g" / "index.html").find("Mascot: data/widget-mascotte.png."),
              std::string::npos);
}

} // namespace
} // namespace tirelo
