/*
 * Checks what the text engine reports for a styled text: its size, baseline, line count, the
 * string it shows and whether it was cut. The tests call a local measure() that fills in default
 * settings and hands the text to the shared measurer, then compare fields of the returned TextBox
 * with worked numbers or with a second measurement. The last tests turn to the font files: they
 * point TIRELO_FONT_DIR at other folders or forbid a system call. Where such a change would
 * outlast the test, it is made in a death test's child process, so the tests that follow keep the
 * normal fonts and no filter.
 */
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "toolkit/font_folders.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

using Weight = Font::Weight;

const TextMeasurer& measurer() {
    return textMeasurer();
}

// An empty width means no wrapping limit and an empty lines means no line limit. Since tnum comes
// last, callers that want it pass {} for both.
TextBox measure(std::string_view text, double size, Weight weight = Weight::regular,
                std::optional<double> width = {}, std::optional<int> lines = {},
                bool tnum = false) {
    return measurer().measure({text, size, weight, tnum}, width, lines);
}

bool endsWithEllipsis(const std::string& text) {
    return text.ends_with("…");
}

// The tolerance of 0.001 per point is just below the 0.0012 between the two faces' em heights, so
// a row measured in the wrong face fails: at 20 points the heights are 24.204 and 24.180, and only
// 0.02 is allowed.
TEST(TextEngine, LineHeightIsAscenderPlusDescender) {
    struct Case {
        double size;
        double emHeight; // Inter 1.2102, Inter Display 1.2090
    };
    // 19.9 and 20 stand on either side of the size where the face changes.
    const Case cases[] = {{11.5, 1.2102}, {12, 1.2102}, {17, 1.2102}, {19.9, 1.2102},
                          {20, 1.2090},   {26, 1.2090}, {30, 1.2090}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        // The line height comes from the style alone, so an empty text will do.
        const double lineHeight = measurer().lineHeight({"", c.size});
        EXPECT_NEAR(lineHeight, c.size * c.emHeight, 0.001 * c.size);
        const TextBox box = measure("Budget", c.size);
        EXPECT_EQ(box.lineCount, 1);
        EXPECT_DOUBLE_EQ(box.size.height, lineHeight);
    }
    EXPECT_NEAR(measurer().lineHeight({"", 12}), 14.522, 0.001);
}

// The baseline is measured down from the top of the box: 12 × 0.9688 gives about 11.63 points. The
// rest of Inter's 1.2102 em, about 0.2414, lies below it.
TEST(TextEngine, BaselineIsOneAscenderBelowTheTop) {
    EXPECT_NEAR(measure("Reste", 12).baseline, 12 * 0.9688, 0.01);
    EXPECT_NEAR(measure("Reste", 30, Weight::bold).baseline, 30 * 0.9639, 0.01);
    // Further lines add one line height each; the first baseline stays.
    EXPECT_DOUBLE_EQ(measure("a\nb", 12).baseline, measure("a", 12).baseline);
}

TEST(TextEngine, WidthsMatchTheWorkedExamples) {
    struct Case {
        const char* text;
        double size;
        Weight weight;
        bool tnum;
        double width;
    };
    const Case cases[] = {
        {"Reste à vivre", 12, Weight::medium, false, 73.77},
        // Equal digit boxes: the widest tabular figure of Inter Display Bold (zero) for each digit.
        {"1 019 €", 26, Weight::bold, true, 95.16},
        {"1111", 15, Weight::bold, false, 29.35}, // 58.7 at twice the size
        {"1111", 15, Weight::bold, true, 40.91},  // 81.8 at twice the size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With tnum off, four ones at 15 points take 29.35 points, about 7.34 each; with it on
        // they take 40.91, about 10.23 each, because every digit gets the box of the widest
        // figure.
        EXPECT_NEAR(measure(c.text, c.size, c.weight, {}, {}, c.tnum).size.width, c.width, 0.01);
    }
}

TEST(TextEngine, MonospacedDigitsShareOneAdvanceAtEverySize) {
    // Same-length amounts that use every digit, in both faces (Inter below 20 points, Inter
    // Display from 20) and every weight: neither face's `tnum` figures are all of one width.
    const char* const amounts[] = {"1 111 €", "2 345 €", "6 789 €",
                                   "4 404 €", "8 888 €", "0 000 €"};
    for (double size : {12.5, 21.0, 26.0, 30.0}) {
        for (Weight weight : {Weight::regular, Weight::medium, Weight::semibold, Weight::bold}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", weight " +
                         std::to_string(static_cast<int>(weight)));
            // The first amount sets the width for this size and weight. The others have the same
            // number of digits and the same space and sign, so only unequal digit boxes could make
            // them differ.
            const double first = measure(amounts[0], size, weight, {}, {}, true).size.width;
            for (const char* amount : amounts) {
                EXPECT_NEAR(measure(amount, size, weight, {}, {}, true).size.width, first, 0.01)
                    << amount;
            }
            // Letters keep their own widths; proportional figures stay proportional.
            EXPECT_DOUBLE_EQ(measure("Mi €", size, weight, {}, {}, true).size.width,
                             measure("Mi €", size, weight).size.width);
            // Without tnum, four ones must be narrower than four eights by more than 0.3 of the
            // size, which is 9 points at 30. This shows that the equal widths above come from the
            // setting and not from figures that were equal anyway.
            EXPECT_LT(measure("1111", size, weight).size.width,
                      measure("8888", size, weight).size.width - size * 0.3);
        }
    }
}

TEST(TextEngine, MonospacedDigitsKeepTheirPlaceAndTheirLine) {
    // Digits in the middle of a text, a cut text and a wrapped one: the advances hold there too.
    EXPECT_NEAR(measure("Loyer 1 111 € payé", 26, Weight::bold, {}, {}, true).size.width,
                measure("Loyer 8 888 € payé", 26, Weight::bold, {}, {}, true).size.width, 0.01);
    // A limit of one line forces a cut, and the width including the ellipsis must still fit in 100
    // points. The wrapped text below has no line limit, so it has to break instead.
    const TextBox cut = measure("1 111 111 111 €", 30, Weight::bold, 100, 1, true);
    EXPECT_TRUE(cut.truncated);
    EXPECT_LE(cut.size.width, 100);
    const TextBox wrapped = measure("1 111 111 111 111 €", 21, Weight::bold, 80, {}, true);
    EXPECT_GE(wrapped.lineCount, 2);
    EXPECT_LE(wrapped.size.width, 80);
}

TEST(TextEngine, DisplayFaceFromTwentyPoints) {
    // The optical sizes differ in shape: per point of size, Inter Display is narrower.
    const double text = measure("Bonjour", 19.99).size.width / 19.99;
    const double display = measure("Bonjour", 20).size.width / 20;
    // Dividing by the size cancels the growth from 19.99 to 20 points, so the gap of 0.05 per
    // point can only come from the change of face.
    EXPECT_LT(display, text - 0.05);
}

TEST(TextEngine, WrapsAtTheWidthOnlyWhenGivenOne) {
    const std::string sentence = "Il vous reste de quoi vivre jusqu’à la fin du mois";
    // No width and an infinite width have to behave alike: one line, nothing cut.
    for (std::optional<double> unbounded :
         {std::optional<double>{}, std::optional<double>{infinity}}) {
        const TextBox oneLine = measure(sentence, 12, Weight::regular, unbounded);
        EXPECT_EQ(oneLine.lineCount, 1);
        EXPECT_FALSE(oneLine.truncated);
        EXPECT_EQ(oneLine.shown, sentence);
    }
    // Kept to be offered back as the limit further down. A reported width even slightly smaller
    // than what the line needs would make the text wrap there.
    const double ideal = measure(sentence, 12).size.width;

    const TextBox wrapped = measure(sentence, 12, Weight::regular, 100);
    EXPECT_GE(wrapped.lineCount, 3);
    EXPECT_LE(wrapped.size.width, 100);
    EXPECT_GT(wrapped.size.width, 60); // the widest line, not the proposal
    // Lines are stacked without extra spacing, so the height is an exact multiple of the line
    // height.
    EXPECT_DOUBLE_EQ(wrapped.size.height, wrapped.lineCount * measurer().lineHeight({"", 12}));
    EXPECT_FALSE(wrapped.truncated);
    EXPECT_EQ(wrapped.shown, sentence);

    // The ideal width offered back keeps the text on one line.
    EXPECT_EQ(measure(sentence, 12, Weight::regular, ideal).lineCount, 1);
    // Paragraphs each take a line even without a width.
    EXPECT_EQ(measure("un\ndeux\ntrois", 12).lineCount, 3);
    // A word wider than the width breaks between letters.
    const TextBox longWord = measure("Anticonstitutionnellement", 12, Weight::regular, 50);
    EXPECT_GE(longWord.lineCount, 3);
    EXPECT_LE(longWord.size.width, 50);
}

TEST(TextEngine, LineLimitsCutWithAnEllipsis) {
    // maxLines is the limit given to the engine, while lines is the count expected back, which can
    // be smaller: the sentence at 400 points fits in one line although two are allowed.
    struct Case {
        const char* name;
        std::string text;
        std::optional<double> width;
        int maxLines;
        int lines;
        bool truncated;
        std::string shown; // empty: only check the ellipsis
    };
    const std::string sentence = "Il vous reste de quoi vivre jusqu’à la fin du mois";
    // A paragraph dropped by the limit puts "…" after the last one kept, even where that one fits:
    // "un\ndeux\ntrois" in two lines shows "un\ndeux…". A trailing newline drops no characters but
    // itself, so it counts as no cut and is left out of the shown text. CR LF is one break, and
    // neither of its characters stays before the ellipsis.
    const Case cases[] = {
        {"fits in one line", "Loyer", 100, 1, 1, false, "Loyer"},
        {"one line too narrow", "Loyer de septembre", 50, 1, 1, true, ""},
        {"wrapped text cut after two lines", sentence, 100, 2, 2, true, ""},
        {"wrapped text within the limit", sentence, 400, 2, 1, false, sentence},
        {"paragraphs beyond the limit", "un\ndeux\ntrois", 100, 2, 2, true, "un\ndeux…"},
        {"paragraphs beyond the limit, no width", "un\ndeux\ntrois", {}, 2, 2, true, "un\ndeux…"},
        {"paragraphs within the limit", "un\ndeux", 100, 2, 2, false, "un\ndeux"},
        {"only a trailing newline beyond", "un\ndeux\n", 100, 2, 2, false, "un\ndeux"},
        // A line break starts a new paragraph, even in a one-line text: the rest is cut.
        {"newline in a one-line text", "un\ndeux", {}, 1, 1, true, "un…"},
        {"CR LF in a one-line text", "un\r\ndeux", 200, 1, 1, true, "un…"},
        {"line separator in a one-line text", "un\u2028deux", 200, 1, 1, true, "un…"},
        {"trailing newline in a one-line text", "Loyer\n", 200, 1, 1, false, "Loyer"},
    };
    const double lineHeight = measurer().lineHeight({"", 12});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextBox box = measure(c.text, 12, Weight::regular, c.width, c.maxLines);
        EXPECT_EQ(box.lineCount, c.lines);
        EXPECT_EQ(box.truncated, c.truncated);
        // None of the texts contains "…" itself, so an ellipsis at the end appears exactly when
        // the engine has cut.
        EXPECT_EQ(endsWithEllipsis(box.shown), c.truncated) << box.shown;
        if (!c.shown.empty()) {
            EXPECT_EQ(box.shown, c.shown);
        }
        if (c.width) {
            EXPECT_LE(box.size.width, *c.width);
        }
        EXPECT_DOUBLE_EQ(box.size.height, c.lines * lineHeight);
        EXPECT_NE(box.shaped, nullptr);
    }
}

TEST(TextEngine, CutTextKeepsItsBeginning) {
    const TextBox box = measure("Électricité et chauffage", 12, Weight::medium, 80, 1);
    ASSERT_TRUE(box.truncated);
    // Only the first ten letters are fixed; where exactly the cut falls after them is left open.
    EXPECT_TRUE(box.shown.starts_with("Électricit")) << box.shown;
}

TEST(TextEngine, OddInputsNeverFail) {
    // The literal is split because a \x escape takes every hex digit that follows, and "b" is one:
    // "\xffb" would be a single escape out of range. The lone 0xFF byte is not valid UTF-8 and
    // must come back as one U+FFFD with its neighbours intact.
    const TextBox broken = measure("a\xff"
                                   "b",
                                   12);
    EXPECT_EQ(broken.shown, "a\uFFFDb");
    const TextBox empty = measure("", 12);
    EXPECT_EQ(empty.size.width, 0);
    EXPECT_EQ(empty.shown, "");
    // NaN is listed beside zero and the negative size because it compares false with everything,
    // so a plain `size <= 0` test would let it through. All three must give no lines and a zero
    // size.
    for (double size : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        const TextBox none = measure("abc", size);
        EXPECT_EQ(none.lineCount, 0);
        EXPECT_EQ(none.size, Size{});
    }
    // Nothing fits in a width of zero, yet the text still takes its one line and is reported as
    // cut.
    const TextBox zeroWidth = measure("abc", 12, Weight::regular, 0, 1);
    EXPECT_EQ(zeroWidth.lineCount, 1);
    EXPECT_TRUE(zeroWidth.truncated);
}

// Megabytes in one text (a snapshot may hold 16 MiB) show as their first few thousand
// characters would: Pango's sizes are 32-bit integers in 1/1024 points, which such a text
// overflows, and shaping it whole takes seconds.
TEST(TextEngine, MegabyteTextsShowAsTheirBeginning) {
    std::string words;
    for (int i = 0; i < 500'000; ++i) {
        words += "mot ";
    }
    // These digits hold no space, so the cut has to fall inside one word. Even at a single point
    // each they would add up to 3,072,000,000 units of 1/1024 point, beyond the 2,147,483,647 of a
    // signed 32-bit integer.
    const std::string digits(3'000'000, '9');
    struct Case {
        // A pointer, so that building and walking the rows copies no megabytes.
        const std::string* text;
        int maxLines;
    };
    for (const Case& c : {Case{&words, 3}, Case{&digits, 1}}) {
        const TextBox whole = measure(*c.text, 13, Weight::regular, 150, c.maxLines);
        // Both texts are plain ASCII, so cutting after 5000 bytes cannot split a character. The
        // prefix still overflows the lines allowed, so both measurements end in an ellipsis and
        // can be compared whole.
        const TextBox beginning =
            measure(c.text->substr(0, 5000), 13, Weight::regular, 150, c.maxLines);
        EXPECT_EQ(whole.lineCount, c.maxLines);
        EXPECT_TRUE(whole.truncated);
        EXPECT_LE(whole.size.width, 150);
        EXPECT_EQ(whole.size, beginning.size);
        // Compared without printing: a failure would otherwise print megabytes.
        EXPECT_TRUE(whole.shown == beginning.shown) << "shows " << whole.shown.size() << " bytes";
    }
}

TEST(TextEngine, MeasuresConcurrently) {
    const std::vector<std::string> texts = {"Reste à vivre", "1 019 €", "Électricité", "Salaire",
                                            "Il vous reste de quoi vivre jusqu’à la fin du mois"};
    // Measured on one thread before the others start, as the reference for their results.
    std::vector<TextBox> expected;
    for (const std::string& text : texts) {
        expected.push_back(measure(text, 12, Weight::semibold, 90, 2));
    }
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed. The vector gets its full size
    // before the first thread starts and never grows, as a reallocation would pull the elements
    // from under them.
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop changes it while the thread runs.
        // Everything else is captured by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    const TextBox box = measure(texts[i], 12, Weight::semibold, 90, 2);
                    mismatches[t] += box.size != expected[i].size || box.shown != expected[i].shown;
                }
            }
        });
    }
    // The counters may be read only after the joins; before that the threads could still be
    // writing them.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : mismatches) {
        EXPECT_EQ(count, 0);
    }
}

TEST(TextEngine, MissingFontsSayWhichFileAndWhichPackagesToInstall) {
    namespace fs = std::filesystem;
    // Looked up before the loop sets TIRELO_FONT_DIR, so the copies are taken from the fonts the
    // tests normally use.
    const fs::path installed = interFontDirectory();
    const std::vector<std::string> textCut{"Inter-Regular.otf", "Inter-Medium.otf",
                                           "Inter-SemiBold.otf", "Inter-Bold.otf"};
    struct Case {
        const char* name;
        std::vector<std::string> present;
        const char* missing;
    };
    // The message names the first file missing in a fixed order, the text cut's weights before the
    // display cut. With only Regular present, Medium is named although SemiBold and Bold are
    // missing too.
    const Case cases[] = {
        {"no font", {}, "Inter-Regular.otf"},
        {"a weight missing", {"Inter-Regular.otf"}, "Inter-Medium.otf"},
        {"the display cut missing", textCut, "InterDisplay-Regular.otf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that files copied for one cannot satisfy the next.
        const testing::TempFolder folder;
        for (const std::string& name : c.present) {
            fs::copy_file(installed / name, folder / name);
        }
        ::setenv("TIRELO_FONT_DIR", folder.path().c_str(), 1);
        // The result is stored so that the variable can be unset before the first ASSERT. A
        // failing ASSERT returns from the test at once and would otherwise leave the folder set
        // for the tests after it.
        const Status fonts = fontsAvailable();
        ::unsetenv("TIRELO_FONT_DIR");
        ASSERT_FALSE(fonts);
        EXPECT_EQ(fonts.reason(),
                  "fonts not found (" + (folder / c.missing).string() +
                      "): install the Debian packages fonts-inter, fonts-noto-core, "
                      "fonts-noto-ui-core, fonts-noto-cjk and fonts-noto-color-emoji");
    }
    // With the variable gone the normal fonts must be found again, so an earlier failure must not
    // be remembered.
    EXPECT_TRUE(fontsAvailable());
}

TEST(TextEngineDeathTest, FontsFromAnotherFolderMeasureTheSame) {
    // Without a font cache for the folder, each file is described afresh: same faces, same sizes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tirelo-fonts-copy";
    fs::create_directories(folder);
    for (const char* name :
         {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
          "InterDisplay-Regular.otf", "InterDisplay-Medium.otf", "InterDisplay-SemiBold.otf",
          "InterDisplay-Bold.otf"}) {
        // A "threadsafe" death test starts the program again and runs this body up to EXPECT_EXIT
        // in the child. The copy therefore happens a second time into a folder that already has
        // the files, where copy_file would throw without overwrite_existing.
        fs::copy_file("/usr/share/fonts/opentype/inter/" + std::string(name), folder / name,
                      fs::copy_options::overwrite_existing);
    }
    // One text at 12 points and one at 26 bring in both Inter and Inter Display.
    const double expected = measure("Reste à vivre", 12, Weight::medium).size.width +
                            measure("1 019 €", 26, Weight::bold, {}, {}, true).size.width;
    EXPECT_EXIT(
        {
            setenv("TIRELO_FONT_DIR", folder.c_str(), 1);
            const double width = measure("Reste à vivre", 12, Weight::medium).size.width +
                                 measure("1 019 €", 26, Weight::bold, {}, {}, true).size.width;
            std::exit(width == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // EXPECT_EXIT returns only once the child has ended, so the folder is no longer in use here.
    // The child leaves through std::exit and does not reach this line.
    fs::remove_all(folder);
}

// A service manager's system call filter commonly kills a process that asks for a userfaultfd
// (systemd's SystemCallFilter=@system-service does): opening and measuring fonts must not ask.
bool forbidUserfaultfd() {
    // Loads the system call's number and compares it. The last two operands of the jump say how
    // many instructions to skip on a match and on a mismatch: 0 goes on to the kill, 1 steps over
    // it to the allow.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_userfaultfd, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The kernel copies the instructions when the filter is installed, so the array may live on
    // the stack.
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The order matters: without no_new_privs the kernel refuses a filter from an unprivileged
    // process. Neither setting can be undone, so this may only be called in a process that is
    // about to end, such as a death test's child.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(TextEngineDeathTest, FontsOpenUnderAFilterThatForbidsUserfaultfd) {
    // The child runs this test afresh, so every face is opened under the filter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A forbidden call kills the child with a signal, which is not an exit with code 0, so the
    // test fails. The Japanese and Thai words make the engine open faces beyond Inter under the
    // filter as well.
    EXPECT_EXIT(
        {
            if (!forbidUserfaultfd()) {
                // A code of its own tells a filter that could not be installed from a measurement
                // that failed, which exits with 1.
                std::exit(3);
            }
            const bool measured = fontsAvailable() && measure("Reste à vivre", 12).size.width > 0 &&
                                  measure("残り 漢字 ไทย", 26, Weight::bold).size.width > 0;
            std::exit(measured ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tirelo
