/*
 * Drives `runCommandLine` in this process and checks what a shell would see of it: the exit
 * status, the standard output and the error output. The tests pass their arguments to `run`, which
 * captures both streams in strings, and compare the result with exact texts or with parts of them.
 * Status 0 stands for success, 1 for a file that was read and rejected, 2 for a usage error or a
 * file that cannot be read. The `check` tests share a fixture that writes its JSON files anew for
 * each test.
 */
#include "app/commands/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "model/widget_data_json.h"
#include "support/temp_folder.h"

namespace tirelo {
namespace {

using testing::TempFolder;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Puts the program name in front, so callers pass only what follows it. The pointers are taken
// after that insertion, since inserting may move the strings, and stay valid because `args` lives
// until the call returns.
Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "tirelo-widgets");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// Counts line ends, not lines: a message without its final newline counts 0, so a count of 1 also
// demands the newline.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string sampleJson() {
    return encodeWidgetData(WidgetData::sample()).value();
}

class CheckCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write("good.json", sampleJson());
        // Turns one number into a string holding the same digits. The 16 characters replaced are
        // the whole of `"fraction": 0.74`; if the writer's spacing or the sample's value changed,
        // `find` would return npos and `replace` would throw, so the set-up fails instead of
        // writing a valid file.
        std::string wrongType = sampleJson();
        const auto at = wrongType.find("\"fraction\": 0.74");
        wrongType.replace(at, 16, "\"fraction\": \"0.74\"");
        folder.write("wrong-type.json", wrongType);
        folder.write("empty.json", "");
    }
    std::string path(const char* name) const { return (folder / name).string(); }

    TempFolder folder;
};

TEST_F(CheckCommand, ReportsEachFileAndExitsWithTheWorstOutcome) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int status;
        std::vector<std::string> outLines;
        bool errorLine;
    };
    const std::string good = path("good.json");
    const std::string wrong = path("wrong-type.json");
    const std::string missing = path("missing.json");
    // The status is the highest that a file earned, not the last one: `{missing, good}` gives 2
    // although `good` comes last, and its ok line shows that checking goes on after a failure.
    // Rejections go to the output, unreadable files to the error stream.
    const Case cases[] = {
        {"valid", {good}, 0, {good + ": ok"}, false},
        {"one rejected among valid",
         {good, wrong},
         1,
         {good + ": ok", wrong + ": budget.fraction: expected a number, found a string"},
         false},
        {"unreadable file", {missing, good}, 2, {good + ": ok"}, true},
        {"a folder", {folder.path().string()}, 2, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"check"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, c.status);
        // The output is compared whole, so its lines must also follow the order of the arguments.
        std::string expected;
        for (const std::string& line : c.outLines) {
            expected += line + "\n";
        }
        EXPECT_EQ(outcome.out, expected);
        EXPECT_EQ(lineCount(outcome.err), c.errorLine ? 1u : 0u) << outcome.err;
    }
    EXPECT_EQ(run({"check", missing}).err,
              "tirelo-widgets: cannot read " + missing + ": No such file or directory\n");
}

TEST_F(CheckCommand, EmptyAndOversizedFilesAreRejectedAtTheRoot) {
    const Outcome empty = run({"check", path("empty.json")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.out.starts_with(path("empty.json") + ": (root): ")) << empty.out;

    // 16u << 20 is 16,777,216 blanks, which the sample's own text pushes over the limit. JSON
    // allows blanks at the end, so size is the one thing wrong with this file.
    folder.write("huge.json", sampleJson() + std::string(16u << 20, ' '));
    const Outcome huge = run({"check", path("huge.json")});
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.out, path("huge.json") + ": (root): the input is larger than 16 MiB\n");
}

TEST_F(CheckCommand, PrintWritesTheDecodedSnapshotInTheWritersForm) {
    const Outcome printed = run({"check", "--print", path("good.json")});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, sampleJson() + "\n");

    // A rejected snapshot leaves the output empty, so whoever reads the output gets a whole
    // snapshot or nothing; the reason goes to the error stream, unlike in plain `check`.
    const Outcome rejected = run({"check", "--print", path("wrong-type.json")});
    EXPECT_EQ(rejected.status, 1);
    EXPECT_EQ(rejected.out, "");
    EXPECT_EQ(lineCount(rejected.err), 1u);

    const Outcome two = run({"check", "--print", path("good.json"), path("good.json")});
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(lineCount(two.err), 1u);
}

TEST(CommandLine, SampleListVersionAndHelp) {
    const Outcome sample = run({"sample"});
    EXPECT_EQ(sample.status, 0);
    const DecodeResult decoded = decodeWidgetData(std::string_view(sample.out));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), WidgetData::sample());

    const Outcome list = run({"list"});
    EXPECT_EQ(list.status, 0);
    // npos is the largest size, so the comparisons below prove that all three were found: a
    // missing second makes `second < third` fail, and a missing third, which would pass it, is
    // caught by its own check.
    const auto first = list.out.find(".reste-a-vivre\n");
    const auto second = list.out.find(".budget\n");
    const auto third = list.out.find(".a-venir\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos);
    EXPECT_NE(list.out.find("systemMedium (364x170 points)"), std::string::npos);
    EXPECT_NE(list.out.find("Les prélèvements et rentrées des deux prochaines semaines."),
              std::string::npos);

    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("tirelo-widgets ")) << version.out;

    for (const char* command : {"render", "list", "check", "sample"}) {
        SCOPED_TRACE(command);
        const Outcome help = run({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("Usage: tirelo-widgets " + std::string(command)),
                  std::string::npos);
        EXPECT_EQ(help.err, "");
    }
}

TEST(CommandLine, UsageErrorsAreOneLineAndStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"render", "--bogus"},
        {"render", "--scale", "4"},
        {"--scale", "0"},
        {"render", "--format", "gif"},
        {"render", "--request", "later"},
        {"render", "--widget", "nope"},
        {"check"},
        {"frobnicate"},
        {"render", "--scale", ""},
        {"watch", "--scale", ""},
        {"gallery", "--scale", ""},
        {"render", "--out", ""},
        {"render", "one", "two"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
        EXPECT_TRUE(outcome.err.starts_with("tirelo-widgets")) << outcome.err;
        EXPECT_EQ(outcome.err.find("CLI::"), std::string::npos);
    }
    EXPECT_NE(run({"render", "--widget", "nope"}).err.find("unknown widget 'nope'"),
              std::string::npos);
}

// Every message is one line that says what is wrong, whatever the arguments hold.
TEST(CommandLine, MessagesNameTheProblemOnOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string expected; // part of the one line
    };
    // The last argument holds a real newline while the expected text holds a backslash and an n:
    // the message has to escape it or it would take two lines.
    const std::vector<Case> cases = {
        {{"render", "--scale", ""}, "render: --scale: an empty value is not allowed"},
        {{"render", "a", "b", "c"}, "unexpected arguments a b c"},
        {{"list", "x", "y"}, "unexpected arguments x y"},
        {{"render", "--data-dir", "one\ntwo"}, "cannot read data folder one\\ntwo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.expected), std::string::npos) << outcome.err;
    }
}

} // namespace
} // namespace tirelo
