/*
 * Follows the app's data from the choice of the home folder, through the paths built under it, to
 * the loading of the snapshot and the mascot picture. The path tests compare the real lookup with
 * the user database and change HOME only for a moment. The loading tests fill a temporary folder,
 * point a DataFolder at it and expect an absent value, not an error, for whatever cannot be used.
 * The last test goes one layer down, to readRegularFile(), where the reason for a failure can
 * still be seen.
 */
#include "timeline/data_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <variant>

#include "model/widget_data_json.h"
#include "support/temp_folder.h"
#include "system/regular_file.h"
#include "timeline/home_directory.h"

namespace tirelo {
namespace {

using testing::TempFolder;

std::string sampleJson() {
    return encodeWidgetData(WidgetData::sample()).value();
}

TEST(HomeDirectory, RecordFieldWinsOverEnvironmentEvenWhenEmpty) {
    struct Case {
        const char* name;
        std::optional<UserRecordHome> record;
        const char* environment;
        std::string expected;
    };
    // An empty field is an answer and gives an empty home, while a null field counts as no answer
    // and lets the environment through. With neither source the home is empty too.
    const Case cases[] = {
        {"record and field", UserRecordHome{"/home/real"}, "/home/env", "/home/real"},
        {"empty field still wins", UserRecordHome{""}, "/home/env", ""},
        {"null field", UserRecordHome{nullptr}, "/home/env", "/home/env"},
        {"no record", std::nullopt, "/home/env", "/home/env"},
        {"no record, no environment", std::nullopt, nullptr, ""},
        {"record without environment", UserRecordHome{"/home/real"}, nullptr, "/home/real"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(homeDirectory(c.record, c.environment), c.expected);
    }
}

TEST(DataFolder, PathsAreHomeThenTheFolderThenTheFileWithSingleSlashes) {
    EXPECT_EQ(dataFolderUnder("/home/ana"), "/home/ana/Library/Application Support/Tirelo");
    EXPECT_EQ(dataFolderUnder("/home/ana/"), "/home/ana/Library/Application Support/Tirelo");
    EXPECT_EQ(dataFolderUnder("/"), "/Library/Application Support/Tirelo");

    // The real road: the user database's home of the real user.
    const passwd* record = getpwuid(getuid());
    // Stops the test here, as pw_dir is read through the pointer next.
    ASSERT_NE(record, nullptr);
    const std::string home = std::string(record->pw_dir);
    // A home of "/" is dropped before joining, or the expected path would start with two slashes.
    const std::string folder = (home == "/" ? "" : home) + "/Library/Application Support/Tirelo";
    EXPECT_EQ(dataFolderURL().string(), folder);
    EXPECT_EQ(widgetDataURL().string(), folder + "/widget.json");
    EXPECT_EQ(mascotURL().string(), folder + "/widget-mascotte.png");
    EXPECT_EQ(DataFolder().widgetDataFile(), widgetDataURL());
    EXPECT_EQ(DataFolder::at("/tmp/x").mascotFile(), "/tmp/x/widget-mascotte.png");
}

TEST(DataFolder, RealLookupPrefersTheUserRecordOverHome) {
    // The real user's record has a home field, so a different HOME changes nothing.
    const std::filesystem::path before = dataFolderURL();
    const char* saved = std::getenv("HOME");
    // Copied before setenv(), which may invalidate the text that getenv() pointed to.
    const std::string savedHome = saved != nullptr ? saved : "";
    setenv("HOME", "/nonexistent-home", 1);
    EXPECT_EQ(dataFolderURL(), before);
    // An unset HOME is not the same as an empty one, so it is removed again and not set to "".
    // Later tests in this process see the environment as it was.
    if (saved != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST(LoadData, EachFileIsReadOnItsOwn) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> setUp;
        bool hasData;
        bool hasMascot;
    };
    const std::filesystem::path mascot = testing::fixtures() / "app" / "mascot.png";
    std::string missingKey = sampleJson();
    // The key with its two quotes is 11 characters long. The text stays well-formed JSON, so only
    // the absent key can make the load fail.
    missingKey.replace(missingKey.find("\"available\""), 11, "\"availible\"");
    const Case cases[] = {
        {"neither file", [](const TempFolder&) {}, false, false},
        {"snapshot without picture",
         [](const TempFolder& f) { f.write("widget.json", sampleJson()); }, true, false},
        {"picture without snapshot",
         [&](const TempFolder& f) { f.copy(mascot, "widget-mascotte.png"); }, false, true},
        {"both",
         [&](const TempFolder& f) {
             f.write("widget.json", sampleJson());
             f.copy(mascot, "widget-mascotte.png");
         },
         true, true},
        {"zero-length snapshot", [](const TempFolder& f) { f.write("widget.json", ""); }, false,
         false},
        {"missing required key", [&](const TempFolder& f) { f.write("widget.json", missingKey); },
         false, false},
        {"picture that is not a PNG",
         [](const TempFolder& f) { f.write("widget-mascotte.png", "GIF89a not a png"); }, false,
         false},
        {"truncated PNG",
         [&](const TempFolder& f) {
             // The PNG signature takes 8 bytes and the header chunk 25, so 40 bytes keep the whole
             // header and lose the image data. A loader that looked only at the start would accept
             // it.
             f.write("widget-mascotte.png", testing::readText(mascot).substr(0, 40));
         },
         false, false},
        {"folders in place of both files",
         [](const TempFolder& f) {
             std::filesystem::create_directory(f / "widget.json");
             std::filesystem::create_directory(f / "widget-mascotte.png");
         },
         false, false},
        // Opening a FIFO for reading would wait for a writer; it must give absent at once.
        {"FIFOs in place of both files",
         [](const TempFolder& f) {
             // A failed ASSERT leaves only this lambda, not the test, so the loading below would
             // still run.
             ASSERT_EQ(mkfifo((f / "widget.json").c_str(), 0600), 0);
             ASSERT_EQ(mkfifo((f / "widget-mascotte.png").c_str(), 0600), 0);
         },
         false, false},
        {"symbolic link to a valid snapshot",
         [](const TempFolder& f) {
             f.write("real.json", sampleJson());
             std::filesystem::create_symlink(f / "real.json", f / "widget.json");
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new folder, so no file of an earlier case can be found by a later one.
        TempFolder folder;
        c.setUp(folder);
        const DataFolder dataFolder = DataFolder::at(folder.path());
        const auto data = loadWidgetData(dataFolder);
        EXPECT_EQ(data.has_value(), c.hasData);
        if (data) {
            EXPECT_EQ(*data, WidgetData::sample());
        }
        // Loaded whatever became of the snapshot, since a bad file of one kind must not hide a
        // good one of the other.
        const SharedPicture picture = loadMascot(dataFolder);
        EXPECT_EQ(picture != nullptr, c.hasMascot);
        if (picture) {
            EXPECT_EQ(picture->width(), 64);
            EXPECT_EQ(picture->height(), 64);
        }
    }
}

TEST(LoadData, SnapshotOverTheLimitIsAbsentEvenWhenValid) {
    TempFolder folder;
    std::string json = sampleJson();
    // Trailing spaces are allowed in JSON, so the padding alters the size and not the meaning. The
    // sample must be no longer than the limit, or the unsigned subtraction would wrap to a huge
    // count.
    const std::string atLimit = json + std::string(maxSnapshotFileBytes - json.size(), ' ');
    folder.write("widget.json", atLimit);
    EXPECT_TRUE(loadWidgetData(DataFolder::at(folder.path())).has_value());

    // One space more is still valid JSON, so only the limit can make the load fail.
    folder.write("widget.json", atLimit + " ");
    EXPECT_FALSE(loadWidgetData(DataFolder::at(folder.path())).has_value());
}

TEST(RegularFile, ReportsWhyAFileCannotBeRead) {
    TempFolder folder;
    folder.write("small", "12345");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string file;
        std::size_t limit;
        std::optional<std::string> failure;
    };
    // The file "small" holds five bytes: a limit of 5 takes it and 4 refuses it, so the limit
    // itself is allowed. The name "." stands for the temporary folder. A case without a failure
    // text is one that must succeed.
    const Case cases[] = {
        {"fits", "small", 5, std::nullopt},
        {"one byte too many", "small", 4, "larger than 4 bytes"},
        {"missing", "missing", 10, "No such file or directory"},
        {"fifo", "fifo", 10, "not a regular file"},
        {"folder", ".", 10, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::vector<std::byte>> result = readRegularFile(folder / c.file, c.limit);
        if (c.failure) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.reason(), *c.failure);
        } else {
            ASSERT_TRUE(result) << result.reason();
            EXPECT_EQ(result->size(), 5u);
        }
    }
    // 16u << 20 is 16777216 bytes, a whole number of MiB, and is told in that unit, while the
    // limit of 4 above is told in bytes.
    EXPECT_EQ(tooLargeReason(16u << 20), "larger than 16 MiB");
}

} // namespace
} // namespace tirelo
