// What the program prints when names hold what a terminal would act on: file and folder names
// and arguments with control characters (ESC, CR, newline, a C1 control) and bytes that are not
// UTF-8, on every command, with and without --verbose. Every line it prints is text, with each
// such character written as an escape; and no text a widget holds stops a drawing.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "model/widget_data_json.h"
#include "support/program.h"
#include "support/temp_folder.h"

namespace tirelo {
namespace {

using testing::runProgram;
using testing::TempFolder;

// ESC, CR, a newline, a byte that is not UTF-8, the C1 control CSI (U+009B), DEL.
const std::string hostile = "bad\x1b[31m\r\n\xff\xc2\x9b\x7fname";
const std::string escaped = "bad\\x1b[31m\\r\\n\\xff\\u009b\\x7fname";

// Whether every line of `text` is plain text: nothing in it that oneLine would escape.
bool plainLines(const std::string& text) {
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (oneLine(line) != line) {
            return false;
        }
    }
    return true;
}

TEST(HostileNames, EveryCommandPrintsThemEscapedOnOneLine) {
    TempFolder folder;
    const std::string snapshot = encodeWidgetData(WidgetData::sample()).value();
    folder.write(hostile + ".json", snapshot);
    folder.write(hostile + "-invalid.json", "{\"hasData\": 3}");
    std::filesystem::create_directories(folder / hostile);
    folder.write(hostile + "/widget.json", snapshot);
    const std::string named = (folder / hostile).string();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"check: a valid file", {"check", named + ".json"}, 0},
        {"check: a rejected file", {"check", named + "-invalid.json"}, 1},
        {"check: a missing file", {"check", named + "-missing.json"}, 2},
        {"check --print: a rejected file", {"check", "--print", named + "-invalid.json"}, 1},
        {"render: a missing data folder", {"render", "--data-dir", named + "-missing"}, 2},
        {"render: the files written, verbose",
         {"render", "--data-dir", named, "--out", named + "/out", "--widget", "budget", "--scale",
          "1", "--verbose"},
         0},
        {"render: a data folder that is a file",
         {"render", "--data-dir", named + ".json", "--out", named + "/out"},
         2},
        {"watch: a data folder that is a file",
         {"watch", "--data-dir", named + ".json", "--out", named + "/watched"},
         2},
        {"gallery: the page written", {"gallery", "--out", named + "/gallery", "--scale", "1"}, 0},
        {"desktop: a data folder that is a file", {"desktop", "--data-dir", named + ".json"}, 2},
        {"an unexpected argument", {"render", hostile}, 2},
        {"an unexpected option", {"list", "--" + hostile}, 2},
        {"a bad widget", {"render", "--widget", hostile}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ProgramResult result =
            runProgram(c.args, folder.path(), std::chrono::seconds(60), std::nullopt,
                       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::string said = result.out + result.err;
        EXPECT_TRUE(plainLines(said)) << said;
        EXPECT_NE(said.find(escaped), std::string::npos) << said;
    }
}

// A text holding noncharacters (U+FDD0, U+FFFF, U+10FFFF) in any widget: every widget is drawn.
TEST(HostileTexts, NoCharacterAWidgetHoldsStopsADrawing) {
    const std::string odd = "1 240 €\xef\xb7\x90\xef\xbf\xbf\xf4\x8f\xbf\xbf";
    struct Case {
        const char* widget;
        void (*put)(WidgetData&, const std::string&);
    };
    const Case cases[] = {
        {"reste-a-vivre", [](WidgetData& d, const std::string& t) { d.available = t; }},
        {"budget", [](WidgetData& d, const std::string& t) { d.budget->headline = t; }},
        {"a-venir", [](WidgetData& d, const std::string& t) { d.upcoming[0].merchant = t; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        TempFolder folder;
        WidgetData data = WidgetData::sample();
        c.put(data, odd);
        folder.write("widget.json", encodeWidgetData(data).value());
        const testing::ProgramResult result =
            runProgram({"render", "--data-dir", folder.path().string(), "--out",
                        (folder / "out").string(), "--scale", "1"},
                       folder.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        for (const char* suffix : {"reste-a-vivre", "budget", "a-venir"}) {
            EXPECT_TRUE(std::filesystem::exists(folder / "out" / (std::string(suffix) + ".png")))
                << suffix;
        }
    }
}

} // namespace
} // namespace tirelo
