// The shown set in its settings file: read back as written, and a write keeps what else the
// file holds.

#include "desktop/shown_widgets.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace tirelo::desktop {
namespace {

using testing::readText;
using testing::TempFolder;

TEST(ShownWidgets, ReadBackAsWrittenKeepingTheFilesOtherSettings) {
    TempFolder folder;
    const auto file = folder / "widgets.ini";
    // Nothing said (no file, or a file without the key): all are shown, without a problem.
    EXPECT_EQ(readShownWidgets(file), Result<ShownIds>(std::nullopt));
    folder.write("widgets.ini", "# mine\n[other]\nkey=value\n");
    EXPECT_EQ(readShownWidgets(file), Result<ShownIds>(std::nullopt));

    ASSERT_TRUE(writeShownWidgets(file, {"reste-a-vivre", "a-venir"}));
    const std::string text = readText(file);
    EXPECT_EQ(text.rfind("# mine\n", 0), 0U) << text;
    EXPECT_NE(text.find("[other]\nkey=value\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[widgets]\nshown=reste-a-vivre;a-venir;\n"), std::string::npos) << text;
    EXPECT_EQ(readShownWidgets(file),
              Result<ShownIds>(std::vector<std::string>{"reste-a-vivre", "a-venir"}));

    // None shown is said, not forgotten.
    ASSERT_TRUE(writeShownWidgets(file, {}));
    EXPECT_EQ(readShownWidgets(file), Result<ShownIds>(std::vector<std::string>{}));
}

TEST(ShownWidgets, AFileThatCannotBeReadIsAProblemAndIsLeftAlone) {
    TempFolder folder;
    const auto file = folder / "widgets.ini";
    folder.write("widgets.ini", "not a key file\n");
    EXPECT_FALSE(readShownWidgets(file));
    EXPECT_FALSE(writeShownWidgets(file, {"budget"}));
    EXPECT_EQ(readText(file), "not a key file\n");
}

} // namespace
} // namespace tirelo::desktop
