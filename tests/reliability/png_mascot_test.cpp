// Every picture of the PNG suite, every hostile PNG, a header declaring 100000 × 100000 pixels
// and a file that is no PNG at all, each as widget-mascotte.png: loaded, drawn in the widgets
// that show the mascot, and drawn by the program. A picture that cannot be loaded is drawn as
// no picture, and the valid mascot put back is drawn again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "reliability/deadline.h"
#include "reliability/hostile_cases.h"
#include "reliability/road.h"
#include "support/program.h"
#include "timeline/data_files.h"

namespace tirelo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class PngMascot : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.copy(snapshotFixture(), snapshotFileName);
        cases = mascotCases();
        ASSERT_GT(cases.size(), 60u) << "the outside PNG corpora are missing";
    }

    TempFolder folder;
    std::vector<MascotCase> cases;
};

TEST_F(PngMascot, LoadedAndDrawnOrDrawnWithout) {
    const TireloProvider provider = providerOver(folder.path());
    const WidgetBundle bundle = TireloWidgetBundle{}.body(provider);
    // The budget widget never shows the mascot; the other two do.
    std::vector<const Widget*> showing;
    for (const Widget& widget : bundle.widgets()) {
        if (kindSuffixOf(widget.kind()) != BudgetWidget::kindSuffix) {
            showing.push_back(&widget);
        }
    }
    ASSERT_EQ(showing.size(), 2u);
    const auto drawAll = [&] {
        std::vector<Result<std::string>> pictures;
        for (const Widget* widget : showing) {
            pictures.push_back(drawWidget(*widget, WidgetRequest::timeline));
        }
        return pictures;
    };
    const auto withoutMascot = drawAll();
    folder.copy(mascotFixture(), mascotFileName);
    const auto withMascot = drawAll();
    ASSERT_NE(withMascot, withoutMascot);

    Deadline deadline(hangLimit, "starting");
    for (const MascotCase& c : cases) {
        SCOPED_TRACE(c.name);
        deadline.now(c.name);
        folder.write(mascotFileName, c.bytes);
        const SharedPicture picture = loadMascot(DataFolder::at(folder.path()));
        if (c.expect != MascotCase::either) {
            EXPECT_EQ(picture != nullptr, c.expect == MascotCase::loads);
        }
        if (picture) {
            EXPECT_GT(picture->width(), 0);
            EXPECT_GT(picture->height(), 0);
            EXPECT_LE(picture->width(), static_cast<int>(Picture::maxSide));
            EXPECT_LE(picture->height(), static_cast<int>(Picture::maxSide));
        }
        const auto pictures = drawAll();
        for (const auto& drawn : pictures) {
            EXPECT_TRUE(drawn.has_value());
        }
        if (!picture) {
            EXPECT_EQ(pictures, withoutMascot);
        }
    }
    folder.copy(mascotFixture(), mascotFileName);
    EXPECT_EQ(drawAll(), withMascot);
}

TEST_F(PngMascot, ProgramDrawsHostileOnesAsNoPicture) {
    TempFolder work;
    const auto renderNow = [&](const std::string& out, std::string* err = nullptr) {
        const ProgramResult result =
            runProgram({"render", "--data-dir", folder.path().string(), "--out", out, "--widget",
                        "reste-a-vivre", "--scale", "1", "--verbose"},
                       work.path());
        EXPECT_FALSE(result.hung());
        EXPECT_EQ(result.status, 0) << result.err;
        if (err != nullptr) {
            *err = result.err;
        }
        return readText(work / out / "reste-a-vivre.png");
    };
    const std::string withoutMascot = renderNow("without");
    ASSERT_FALSE(withoutMascot.empty());

    int run = 0;
    for (const MascotCase& c : cases) {
        if (c.name.starts_with("pngsuite/")) {
            continue; // every one loads; drawing them is the in-process test's work
        }
        SCOPED_TRACE(c.name);
        folder.write(mascotFileName, c.bytes);
        const bool loads = loadMascot(DataFolder::at(folder.path())) != nullptr;
        std::string err;
        const std::string drawn = renderNow("run" + std::to_string(run++), &err);
        EXPECT_NE(err.find(std::string(mascotFileName) + (loads ? ": read" : ": absent")),
                  std::string::npos)
            << err;
        if (!loads) {
            EXPECT_EQ(drawn, withoutMascot);
        }
    }
    folder.copy(mascotFixture(), mascotFileName);
    std::string err;
    EXPECT_NE(renderNow("back", &err), withoutMascot);
    EXPECT_NE(err.find(std::string(mascotFileName) + ": read"), std::string::npos) << err;
}

} // namespace
} // namespace tirelo
