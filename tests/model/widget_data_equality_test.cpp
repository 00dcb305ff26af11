/*
 * Pins down the built-in WidgetData sample and the rules by which two records compare equal. The
 * sample is checked first against literal values, since the equality tests then copy it and alter
 * parts of it. Numbers compare by value, optionals by presence and then content, lists by length
 * and order, and texts by Unicode canonical equivalence. canonicallyEqual is also tested directly,
 * on a wider set of string pairs.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/widget_data.h"

namespace tirelo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(WidgetDataSample, HoldsTheBuiltInValuesByteForByte) {
    const WidgetData& sample = WidgetData::sample();
    EXPECT_FALSE(sample.language.has_value());
    EXPECT_EQ(sample.generatedAt, 0.0);
    EXPECT_EQ(sample.accentHex, "#5B5BF5");
    EXPECT_TRUE(sample.hasData);
    // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
    // \x20240 would be read as a single escape. The last three bytes are the euro sign in UTF-8.
    EXPECT_EQ(sample.available, "1\x20"
                                "240\x20\xE2\x82\xAC");
    EXPECT_FALSE(sample.isNegative);
    EXPECT_EQ(sample.horizon, "jusqu'au 28 nov.");
    EXPECT_EQ(sample.perDay, "88 \xE2\x82\xAC par jour");
    EXPECT_EQ(sample.upcomingTotal, "1 019 \xE2\x82\xAC");
    EXPECT_EQ(sample.upcomingCaption, "sur 14 jours");

    struct Row {
        const char* id;
        const char* merchant;
        const char* when;
        const char* amount;
        bool isIncome;
    };
    // Negative amounts start with U+2212, the bytes E2 88 92, not with an ASCII hyphen. Those
    // literals are split so that the digits of the amount do not join the last hex escape.
    const std::vector<Row> rows{
        {"1", "Loyer", "dans 3 j",
         "\xE2\x88\x92"
         "890 \xE2\x82\xAC",
         false},
        {"2", "Navigo", "dans 5 j",
         "\xE2\x88\x92"
         "89 \xE2\x82\xAC",
         false},
        {"3", "Salaire", "dans 6 j", "+2 950 \xE2\x82\xAC", true},
        {"4", "\xC3\x89lectricit\xC3\xA9", "dans 9 j",
         "\xE2\x88\x92"
         "40 \xE2\x82\xAC",
         false},
    };
    ASSERT_EQ(sample.upcoming.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        const WidgetData::Line& line = sample.upcoming[i];
        EXPECT_EQ(line.id, rows[i].id);
        EXPECT_EQ(line.merchant, rows[i].merchant);
        EXPECT_EQ(line.when, rows[i].when);
        EXPECT_EQ(line.amount, rows[i].amount);
        EXPECT_EQ(line.isIncome, rows[i].isIncome);
    }

    ASSERT_TRUE(sample.budget.has_value());
    EXPECT_EQ(sample.budget->headline, "320 \xE2\x82\xAC restants");
    EXPECT_EQ(sample.budget->detail, "1 enveloppe \xC3\xA0 surveiller");
    EXPECT_EQ(sample.budget->fraction, 0.74);
    EXPECT_EQ(sample.budget->pace, 0.8);
    EXPECT_FALSE(sample.budget->isOver);

    EXPECT_EQ(&WidgetData::sample(), &sample); // built once
}

TEST(WidgetDataEquality, EveryFieldTakesPart) {
    struct Case {
        std::string name;
        std::function<void(WidgetData&)> change;
    };
    // Each change must leave a record that really differs from the sample, so a new entry has to
    // be chosen against the sample's values. nextafter moves fraction by one representable double,
    // which shows that no tolerance is applied; other entries alter just letter case, a trailing
    // space or an accent.
    const std::vector<Case> cases{
        {"language present", [](WidgetData& d) { d.language = "fr"; }},
        {"generatedAt", [](WidgetData& d) { d.generatedAt = 1; }},
        {"accentHex", [](WidgetData& d) { d.accentHex = "#5b5bf5"; }},
        {"hasData", [](WidgetData& d) { d.hasData = false; }},
        {"available", [](WidgetData& d) { d.available = "1 241 \u20AC"; }},
        {"isNegative", [](WidgetData& d) { d.isNegative = true; }},
        {"horizon", [](WidgetData& d) { d.horizon += ' '; }},
        {"perDay",
         [](WidgetData& d) {
             d.perDay = "88 \u20AC par jour";
             d.perDay[2] = '\t';
         }},
        {"upcomingTotal", [](WidgetData& d) { d.upcomingTotal = "1 019 \u20AC "; }},
        {"upcomingCaption", [](WidgetData& d) { d.upcomingCaption = "Sur 14 jours"; }},
        {"one line fewer", [](WidgetData& d) { d.upcoming.pop_back(); }},
        {"lines reordered", [](WidgetData& d) { std::swap(d.upcoming[0], d.upcoming[1]); }},
        {"line id", [](WidgetData& d) { d.upcoming[3].id = "5"; }},
        {"line merchant", [](WidgetData& d) { d.upcoming[3].merchant = "Electricite"; }},
        {"line when", [](WidgetData& d) { d.upcoming[0].when = "dans 4 j"; }},
        {"line amount with hyphen", [](WidgetData& d) { d.upcoming[0].amount = "-890 \u20AC"; }},
        {"line isIncome", [](WidgetData& d) { d.upcoming[2].isIncome = false; }},
        {"budget absent", [](WidgetData& d) { d.budget.reset(); }},
        {"budget headline", [](WidgetData& d) { d.budget->headline = ""; }},
        {"budget detail", [](WidgetData& d) { d.budget->detail = "2 enveloppes"; }},
        {"budget fraction", [](WidgetData& d) { d.budget->fraction = std::nextafter(0.74, 1.0); }},
        {"budget pace absent", [](WidgetData& d) { d.budget->pace.reset(); }},
        {"budget pace zero", [](WidgetData& d) { d.budget->pace = 0; }},
        {"budget isOver", [](WidgetData& d) { d.budget->isOver = true; }},
    };
    const WidgetData& sample = WidgetData::sample();
    EXPECT_TRUE(sample == sample);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, because sample() hands out one shared const object and each change must
        // start from the unaltered values.
        WidgetData changed = sample;
        c.change(changed);
        EXPECT_FALSE(changed == sample);
        EXPECT_FALSE(sample == changed);
        EXPECT_TRUE(changed != sample);
    }
}

TEST(WidgetDataEquality, FloatsCompareNumerically) {
    WidgetData a = WidgetData::sample();
    WidgetData b = a;
    // Zero and minus zero differ in their bits but are equal as numbers, so a bytewise comparison
    // would fail here. The signs are crossed between the plain field and the optional one.
    a.generatedAt = 0.0;
    b.generatedAt = -0.0;
    a.budget->pace = -0.0;
    b.budget->pace = 0.0;
    EXPECT_TRUE(a == b);

    // Comparing b with itself also rules out a shortcut that returns true when both operands have
    // the same address.
    b.generatedAt = nan;
    EXPECT_FALSE(b == b); // a NaN equals nothing, itself included
    WidgetData::Budget budget = *a.budget;
    budget.fraction = nan;
    EXPECT_FALSE(budget == budget);
    // Puts fraction back to an ordinary number so that the NaN inside the optional pace is the
    // sole cause of the next inequality.
    budget.fraction = 0.5;
    budget.pace = nan;
    EXPECT_FALSE(budget == budget);
}

TEST(WidgetDataEquality, OptionalsAndListsFollowTheirRules) {
    WidgetData a = WidgetData::sample();
    WidgetData b = a;
    a.budget.reset();
    b.budget.reset();
    EXPECT_TRUE(a == b); // both absent

    a.budget = WidgetData::sample().budget;
    b.budget = a.budget;
    a.budget->pace.reset();
    b.budget->pace.reset();
    EXPECT_TRUE(a == b);

    a.upcoming.clear();
    b.upcoming.clear();
    EXPECT_TRUE(a == b);

    // The sample has no language, so this first sets a present value against an absent one; EN
    // against en then shows that letter case counts.
    a.language = "en";
    EXPECT_FALSE(a == b);
    b.language = "EN";
    EXPECT_FALSE(a == b);
    b.language = "en";
    EXPECT_TRUE(a == b);
}

TEST(WidgetDataEquality, CanonicallyEquivalentTextsAreEqual) {
    WidgetData precomposed = WidgetData::sample();
    WidgetData decomposed = precomposed;
    // The sample stores these accented letters as single code points; here each becomes a base
    // letter followed by a combining mark. The bytes and lengths differ while the text is
    // canonically the same.
    decomposed.upcoming[3].merchant = "E\u0301lectricite\u0301";
    decomposed.budget->detail = "1 enveloppe a\u0300 surveiller";
    decomposed.language = "e\u0301";
    precomposed.language = "\u00E9";
    EXPECT_TRUE(precomposed == decomposed);
    EXPECT_TRUE(precomposed.upcoming[3] == decomposed.upcoming[3]);
    EXPECT_TRUE(*precomposed.budget == *decomposed.budget);
}

TEST(CanonicallyEqual, Cases) {
    struct Case {
        std::string name;
        std::string a;
        std::string b;
        bool equal;
    };
    // U+0323 and U+0302 have different combining classes, so normalization sorts them into one
    // order and both spellings agree. The ligature U+FB01 has a compatibility mapping to fi but no
    // canonical one. Explicit lengths keep the embedded NUL: a, NUL and the two bytes of U+00E9
    // make 4, while the decomposed form takes 5.
    const std::vector<Case> cases{
        {"same bytes", "Loyer", "Loyer", true},
        {"empty", "", "", true},
        {"ASCII differs", "Loyer", "loyer", false},
        {"e acute both ways", "\u00E9", "e\u0301", true},
        {"angstrom sign and A ring", "\u212B", "\u00C5", true},
        {"ohm sign and omega", "\u2126", "\u03A9", true},
        {"combining marks in either order", "a\u0323\u0302", "a\u0302\u0323", true},
        {"Hangul syllable and jamo", "\uD55C", "\u1112\u1161\u11AB", true},
        {"compatibility is not canonical", "\uFB01", "fi", false},
        {"no-break space is not a space", "1\u00A0240", "1 240", false},
        {"minus is not hyphen",
         "\u2212"
         "1",
         "-1", false},
        {"accent is not nothing", "\u00E9", "e", false},
        {"different marks", "e\u0301", "e\u0300", false},
        {"NUL inside", std::string("a\0\u00E9", 4), std::string("a\0e\u0301", 5), true},
        {"NUL inside, different tail", std::string("a\0b", 3), std::string("a\0c", 3), false},
        {"invalid UTF-8 equals only itself", "\xFF\xC3", "\xFF\xC3", true},
        {"invalid UTF-8 against valid", "\xFF", "\u00FF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal);
        EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal);
    }
}

} // namespace
} // namespace tirelo
