/*
 * Checks how decodeWidgetData turns JSON text into a WidgetData record or a DecodeError carrying a
 * code, a path and a reason. Many tests start from a valid SnapshotText, change raw member text at
 * one of three levels, render it with json() and decode the result. membersAt picks the object to
 * change and pathAt builds the path the error should name, so the two must agree on which line is
 * meant. decodeOk serves the accepting cases and decodeError the rejecting ones. Other tests work
 * on the text itself: encoding, syntax, nesting depth and size.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/snapshot_text.h"
#include "model/widget_data_json.h"
#include "support/decode_ok.h"
#include "support/unknown_members.h"

namespace tirelo {
namespace {

using testing::decodeOk;
using testing::Members;
using testing::SnapshotText;

// Returns a copy of the error from a decode that should fail. If the text is accepted instead, it
// records a non-fatal failure with the JSON and returns a default DecodeError, so the caller's
// later checks still run but mean nothing by themselves.
DecodeError decodeError(const std::string& json) {
    auto result = decodeWidgetData(json);
    if (!result) {
        const auto& error = result.error();
        return error;
    }
    ADD_FAILURE() << "accepted\n" << json;
    return {};
}

// Where a changed member lives: the top object, the budget, or the second of three lines.
enum class Level { top, budget, line };

// The reference points into the snapshot, so it must not outlive it or a change to its list of
// lines. The budget level needs a budget that is present, and the line level at least two lines; a
// default SnapshotText meets both.
Members& membersAt(SnapshotText& snapshot, Level level) {
    switch (level) {
    case Level::budget:
        return *snapshot.budget;
    case Level::line:
        return snapshot.lines[1];
    case Level::top:
        break;
    }
    return snapshot.top;
}

// Gives the path the reader reports for a key: amount becomes upcoming[1].amount at the line
// level, while isOver becomes budget.isOver and a top-level key stays as it is. The index 1 has to
// match lines[1] in membersAt.
std::string pathAt(Level level, const std::string& key) {
    switch (level) {
    case Level::budget:
        return "budget." + key;
    case Level::line:
        return "upcoming[1]." + key;
    case Level::top:
        break;
    }
    return key;
}

TEST(WidgetDataReader, ReadsEveryFieldOfAValidSnapshot) {
    const WidgetData data = decodeOk(SnapshotText{}.json());
    EXPECT_EQ(data.language, "fr");
    EXPECT_EQ(data.generatedAt, 754000000.5);
    EXPECT_EQ(data.accentHex, "#5B5BF5");
    EXPECT_TRUE(data.hasData);
    EXPECT_EQ(data.available, "1 240 \u20AC");
    EXPECT_FALSE(data.isNegative);
    EXPECT_EQ(data.horizon, "jusqu'au 28 nov.");
    EXPECT_EQ(data.perDay, "88 \u20AC par jour");
    EXPECT_EQ(data.upcomingTotal, "1 019 \u20AC");
    EXPECT_EQ(data.upcomingCaption, "sur 14 jours");
    ASSERT_EQ(data.upcoming.size(), 3u);
    EXPECT_EQ(data.upcoming[2].id, "3");
    EXPECT_EQ(data.upcoming[2].amount, "\u2212"
                                       "890 \u20AC");
    ASSERT_TRUE(data.budget.has_value());
    EXPECT_EQ(data.budget->detail, "1 enveloppe \u00E0 surveiller");
    EXPECT_EQ(data.budget->fraction, 0.74);
    EXPECT_EQ(data.budget->pace, 0.8);
    EXPECT_FALSE(data.budget->isOver);
}

TEST(WidgetDataReader, ReadsTheSampleFixtureAsTheSample) {
    // The fixture is written by hand, keys shuffled and indented, with a byte order mark.
    FILE* file = std::fopen(TIRELO_FIXTURES "/model/sample.json", "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes;
    char buffer[4096];
    // fread counts in single bytes, so n is the number of bytes to append, the last and shorter
    // block included; a count of zero ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, n);
    }
    std::fclose(file);
    EXPECT_TRUE(decodeOk(bytes) == WidgetData::sample());
}

TEST(WidgetDataReader, EachMissingRequiredKeyRejects) {
    struct Case {
        Level level;
        std::string key;
    };
    const std::vector<Case> cases{
        {Level::top, "generatedAt"}, {Level::top, "accentHex"},     {Level::top, "hasData"},
        {Level::top, "available"},   {Level::top, "isNegative"},    {Level::top, "horizon"},
        {Level::top, "perDay"},      {Level::top, "upcomingTotal"}, {Level::top, "upcomingCaption"},
        {Level::budget, "headline"}, {Level::budget, "detail"},     {Level::budget, "fraction"},
        {Level::budget, "isOver"},   {Level::line, "id"},           {Level::line, "merchant"},
        {Level::line, "when"},       {Level::line, "amount"},       {Level::line, "isIncome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pathAt(c.level, c.key));
        SnapshotText snapshot;
        testing::erase(membersAt(snapshot, c.level), c.key);
        const DecodeError error = decodeError(snapshot.json());
        EXPECT_EQ(error.code, DecodeErrorCode::missingKey);
        EXPECT_EQ(error.path, pathAt(c.level, c.key));
        EXPECT_EQ(error.reason, "missing required key");
    }

    // `upcoming` has no default: leaving it out rejects too.
    const DecodeError error = decodeError(testing::objectText(SnapshotText{}.top));
    // objectText renders the top members alone, which leaves out both the lines and the budget.
    // Since the budget is optional, the list is what gets reported.
    EXPECT_EQ(error.code, DecodeErrorCode::missingKey);
    EXPECT_EQ(error.path, "upcoming");
}

TEST(WidgetDataReader, EachWrongJsonTypeRejects) {
    struct Case {
        Level level;
        std::string key;
        std::string value;
        DecodeErrorCode code;
        std::string reason;
    };
    const auto wrong = DecodeErrorCode::wrongType;
    const auto notObject = DecodeErrorCode::notAnObject;
    // No value is converted between kinds: 0 and 1 are not booleans, and a quoted number is not a
    // number. The code depends on what the field wants: a budget that is not an object gives
    // notAnObject, while the other mismatches here give wrongType. The reason says "or null" for
    // the optional fields, language, budget and pace.
    const std::vector<Case> cases{
        {Level::top, "language", "1", wrong, "expected a string or null, found a number"},
        {Level::top, "language", "true", wrong, "expected a string or null, found a boolean"},
        {Level::top, "generatedAt", "\"2024-11-20T10:00:00Z\"", wrong,
         "expected a number, found a string"},
        {Level::top, "generatedAt", "\"0\"", wrong, "expected a number, found a string"},
        {Level::top, "generatedAt", "false", wrong, "expected a number, found a boolean"},
        {Level::top, "accentHex", "5922293", wrong, "expected a string, found a number"},
        {Level::top, "hasData", "1", wrong, "expected a boolean, found a number"},
        {Level::top, "hasData", "0", wrong, "expected a boolean, found a number"},
        {Level::top, "hasData", "\"true\"", wrong, "expected a boolean, found a string"},
        {Level::top, "available", "1240", wrong, "expected a string, found a number"},
        {Level::top, "available", "[\"1 240\"]", wrong, "expected a string, found an array"},
        {Level::top, "isNegative", "{}", wrong, "expected a boolean, found an object"},
        {Level::top, "horizon", "false", wrong, "expected a string, found a boolean"},
        {Level::top, "perDay", "88", wrong, "expected a string, found a number"},
        {Level::top, "upcomingTotal", "{}", wrong, "expected a string, found an object"},
        {Level::top, "upcomingCaption", "[]", wrong, "expected a string, found an array"},
        {Level::top, "upcoming", "{}", wrong, "expected an array, found an object"},
        {Level::top, "upcoming", "\"none\"", wrong, "expected an array, found a string"},
        {Level::top, "budget", "[]", notObject, "expected an object or null, found an array"},
        {Level::top, "budget", "\"none\"", notObject, "expected an object or null, found a string"},
        {Level::top, "budget", "false", notObject, "expected an object or null, found a boolean"},
        {Level::budget, "headline", "320", wrong, "expected a string, found a number"},
        {Level::budget, "detail", "true", wrong, "expected a string, found a boolean"},
        {Level::budget, "fraction", "\"0.74\"", wrong, "expected a number, found a string"},
        {Level::budget, "pace", "\"0.8\"", wrong, "expected a number or null, found a string"},
        {Level::budget, "pace", "[0.8]", wrong, "expected a number or null, found an array"},
        {Level::budget, "isOver", "\"false\"", wrong, "expected a boolean, found a string"},
        {Level::line, "id", "2", wrong, "expected a string, found a number"},
        {Level::line, "merchant", "{}", wrong, "expected a string, found an object"},
        {Level::line, "when", "3", wrong, "expected a string, found a number"},
        {Level::line, "amount", "-890", wrong, "expected a string, found a number"},
        {Level::line, "isIncome", "0", wrong, "expected a boolean, found a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pathAt(c.level, c.key) + " = " + c.value);
        SnapshotText snapshot;
        testing::set(membersAt(snapshot, c.level), c.key, c.value);
        const DecodeError error = decodeError(snapshot.json());
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.path, pathAt(c.level, c.key));
        EXPECT_EQ(error.reason, c.reason);
    }
}

TEST(WidgetDataReader, UpcomingElementsMustBeLineObjects) {
    struct Case {
        std::string element;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"null", "expected an object, found null"},
        {"\"1\"", "expected an object, found a string"},
        {"[]", "expected an object, found an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        SnapshotText snapshot;
        testing::set(snapshot.top, "upcoming",
                     "[" + testing::objectText(testing::validLine(1)) + ", " + c.element + "]");
        const DecodeError error = decodeError(snapshot.json());
        // Null as a list element counts as a non-object, unlike null for a required field, which
        // has the code nullValue.
        EXPECT_EQ(error.code, DecodeErrorCode::notAnObject);
        EXPECT_EQ(error.path, "upcoming[1]");
        EXPECT_EQ(error.reason, c.reason);
    }
}

TEST(WidgetDataReader, NullForARequiredFieldRejects) {
    struct Case {
        Level level;
        std::string key;
        std::string reason;
    };
    // Null has its own code, distinct from both a missing key and a wrong type, though the reason
    // follows the same pattern of expected kind, then found kind. The list is covered too, so a
    // null upcoming is not read as an empty one.
    const std::vector<Case> cases{
        {Level::top, "generatedAt", "expected a number, found null"},
        {Level::top, "accentHex", "expected a string, found null"},
        {Level::top, "hasData", "expected a boolean, found null"},
        {Level::top, "upcoming", "expected an array, found null"},
        {Level::budget, "fraction", "expected a number, found null"},
        {Level::budget, "isOver", "expected a boolean, found null"},
        {Level::line, "id", "expected a string, found null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pathAt(c.level, c.key));
        SnapshotText snapshot;
        testing::set(membersAt(snapshot, c.level), c.key, "null");
        const DecodeError error = decodeError(snapshot.json());
        EXPECT_EQ(error.code, DecodeErrorCode::nullValue);
        EXPECT_EQ(error.path, pathAt(c.level, c.key));
        EXPECT_EQ(error.reason, c.reason);
    }
}

TEST(WidgetDataReader, OptionalFieldsMissingOrNullAreAbsent) {
    for (const bool asNull : {false, true}) {
        SCOPED_TRACE(asNull ? "null" : "missing");
        SnapshotText snapshot;
        // The budget needs a snapshot of its own: dropping it from the first one would take pace
        // away with it.
        SnapshotText withoutBudget;
        if (asNull) {
            testing::set(snapshot.top, "language", "null");
            testing::set(snapshot.budget.value(), "pace", "null");
            testing::set(withoutBudget.top, "budget", "null");
        } else {
            testing::erase(snapshot.top, "language");
            testing::erase(snapshot.budget.value(), "pace");
            withoutBudget.budget.reset();
        }
        const WidgetData data = decodeOk(snapshot.json());
        EXPECT_FALSE(data.language.has_value());
        ASSERT_TRUE(data.budget.has_value());
        EXPECT_FALSE(data.budget->pace.has_value());
        EXPECT_FALSE(decodeOk(withoutBudget.json()).budget.has_value());
    }
}

TEST(WidgetDataReader, LanguageIsKeptAsWritten) {
    // The text is neither checked against known languages nor changed in case. The empty string
    // counts as present, because an absent optional would not compare equal to it.
    for (const std::string language : {"en", "EN", "en-US", "fr", ""}) {
        SCOPED_TRACE(language);
        SnapshotText snapshot;
        testing::set(snapshot.top, "language", '"' + language + '"');
        EXPECT_EQ(decodeOk(snapshot.json()).language, language);
    }
}

TEST(WidgetDataReader, EmptyStructures) {
    SnapshotText empty;
    empty.lines.clear();
    EXPECT_TRUE(decodeOk(empty.json()).upcoming.empty());

    SnapshotText emptyBudget;
    // An empty budget object is present, not absent, so its required keys are demanded and
    // headline is the first found missing.
    emptyBudget.budget = Members{};
    const DecodeError error = decodeError(emptyBudget.json());
    EXPECT_EQ(error.code, DecodeErrorCode::missingKey);
    EXPECT_EQ(error.path, "budget.headline");
}

TEST(WidgetDataReader, UnknownAndMisCasedKeysAreIgnoredAtEveryLevel) {
    for (const Level level : {Level::top, Level::budget, Level::line}) {
        SCOPED_TRACE(static_cast<int>(level));
        SnapshotText snapshot;
        Members& members = membersAt(snapshot, level);
        // The nested object holds hasData and id with values of the wrong type. If names inside a
        // skipped value were matched as fields, or the look-alike keys below were matched loosely,
        // the decode could fail or differ.
        testing::set(members, "unknown", "{\"hasData\": 1, \"nested\": [null, {\"id\": 2}]}");
        testing::set(members, "HasData", "\"yes\"");
        testing::set(members, "ID", "7");
        testing::set(members, "Headline", "[]");
        testing::set(members, "budget ", "5");
        EXPECT_TRUE(decodeOk(snapshot.json()) == decodeOk(SnapshotText{}.json()));
    }

    // A mis-cased spelling names no field, so the real key counts as missing.
    struct Case {
        Level level;
        std::string key;
        std::string misCased;
    };
    for (const Case& c : std::vector<Case>{{Level::top, "hasData", "HasData"},
                                           {Level::top, "accentHex", "accenthex"},
                                           {Level::budget, "isOver", "isover"},
                                           {Level::line, "amount", "Amount"}}) {
        SCOPED_TRACE(c.misCased);
        SnapshotText snapshot;
        Members& members = membersAt(snapshot, c.level);
        // Copies the value before erase removes the member that holds it. The iterator is
        // dereferenced without a check against end(), so each key in the table must exist in the
        // default snapshot at its level.
        const auto value = std::find_if(members.begin(), members.end(), [&](auto& m) {
                               return m.first == c.key;
                           })->second;
        testing::erase(members, c.key);
        testing::set(members, c.misCased, value);
        const DecodeError error = decodeError(snapshot.json());
        EXPECT_EQ(error.code, DecodeErrorCode::missingKey);
        EXPECT_EQ(error.path, pathAt(c.level, c.key));
    }
}

// Unknown members of every kind, at the start, middle and end of every object (the top level,
// the budget, each line), never change the record: a skipped value must end exactly where it ends.
TEST(WidgetDataReader, UnknownMembersOfEveryKindAnywhereLeaveTheRecordAlone) {
    // The five documents vary what surrounds the inserted members: a list of several lines, of one
    // and of none, with a budget and without one.
    SnapshotText full;
    SnapshotText oneLineNoBudget;
    oneLineNoBudget.lines.resize(1);
    oneLineNoBudget.budget.reset();
    SnapshotText noLines;
    noLines.lines.clear();
    SnapshotText noData;
    testing::set(noData.top, "hasData", "false");
    noData.budget.reset();
    noData.lines.clear();
    const auto sample = encodeWidgetData(WidgetData::sample(), 2).value();

    const std::vector<std::string_view> every(testing::unknownMemberValues.begin(),
                                              testing::unknownMemberValues.end());
    for (const std::string& json :
         {full.json(), oneLineNoBudget.json(), noLines.json(), noData.json(), sample}) {
        SCOPED_TRACE(json);
        const WidgetData expected = decodeOk(json);
        for (const std::string_view value : testing::unknownMemberValues) {
            const std::string padded = testing::withUnknownMembers(json, value);
            SCOPED_TRACE(padded);
            EXPECT_TRUE(decodeOk(padded) == expected);
        }
        // The loop above pads with one value at a time; this one hands over the whole list and
        // starts it at a different index in each pass, to mix the kinds within one document.
        for (std::size_t first = 0; first < every.size(); ++first) {
            const std::string mixed = testing::withUnknownMembers(json, every, first);
            SCOPED_TRACE(mixed);
            EXPECT_TRUE(decodeOk(mixed) == expected);
        }
    }
}

TEST(WidgetDataReader, OneBadLineAmongManyRejectsTheWholeSnapshot) {
    SnapshotText snapshot;
    snapshot.lines.clear();
    for (int i = 0; i < 60; ++i) {
        snapshot.lines.push_back(testing::validLine(i));
    }
    EXPECT_EQ(decodeOk(snapshot.json()).upcoming.size(), 60u);

    // One number in place of a string costs the whole record: no partial list is returned, and the
    // path names the line by its zero-based index. The sixty good lines were accepted just before,
    // so their number is not the cause.
    testing::set(snapshot.lines[37], "amount", "-40");
    const DecodeError error = decodeError(snapshot.json());
    EXPECT_EQ(error.code, DecodeErrorCode::wrongType);
    EXPECT_EQ(error.path, "upcoming[37].amount");
}

TEST(WidgetDataReader, NumbersOfEveryFormBecomeTheNearestDouble) {
    struct Case {
        std::string text;
        double expected;
    };
    // The table takes in both exponent signs, whole numbers too large for 64-bit integers and the
    // two ends of the double range. 9007199254740993 lies midway between 9007199254740992 and
    // 9007199254740994, and the tie goes to the one with the even significand.
    const std::vector<Case> cases{
        {"0", 0.0},
        {"-0", -0.0},
        {"1E2", 100.0},
        {"1e+2", 100.0},
        {"25e-2", 0.25},
        {"-1.5E-3", -0.0015},
        {"9007199254740993", 9007199254740992.0},             // 2^53 + 1 rounds to even
        {"9223372036854775808", 9223372036854775808.0},       // just past int64
        {"-9223372036854775809", -9223372036854775808.0},     // just below int64
        {"18446744073709551616", 18446744073709551616.0},     // 2^64, past uint64
        {"1180591620717411303424", 1180591620717411303424.0}, // 2^70
        {"1" + std::string(300, '0'), 1e300},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"1e-400", 0.0}, // underflow reads as zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SnapshotText snapshot;
        testing::set(snapshot.top, "generatedAt", c.text);
        // The same text goes into a required and an optional number, so both are held to the same
        // result.
        testing::set(*snapshot.budget, "pace", c.text);
        const WidgetData data = decodeOk(snapshot.json());
        EXPECT_EQ(data.generatedAt, c.expected);
        // Zero and minus zero compare equal, so the sign bit is what tells whether -0 kept its
        // sign.
        EXPECT_EQ(std::signbit(data.generatedAt), std::signbit(c.expected));
        EXPECT_EQ(data.budget.value().pace, c.expected);
    }
}

TEST(WidgetDataReader, NumbersBeyondTheDoubleRangeAreInvalidJson) {
    // Overflow is treated unlike underflow: 1e-400 reads as zero, but 1e400 makes the whole
    // document invalid. The path is therefore the root and does not name generatedAt. The last
    // text is a plain integer of 401 digits.
    for (const std::string& text :
         std::vector<std::string>{"1e400", "-1e400", "1" + std::string(400, '0')}) {
        SCOPED_TRACE(text);
        SnapshotText snapshot;
        testing::set(snapshot.top, "generatedAt", text);
        const DecodeError error = decodeError(snapshot.json());
        EXPECT_EQ(error.code, DecodeErrorCode::invalidJson);
        EXPECT_EQ(error.path, "(root)");
    }
}

TEST(WidgetDataReader, FirstFailureInDeclarationOrderIsReported) {
    // The faults are written in reverse order; the reading still meets generatedAt first.
    SnapshotText snapshot;
    testing::set(snapshot.top, "hasData", "1");
    testing::set(snapshot.top, "generatedAt", "\"today\"");
    std::reverse(snapshot.top.begin(), snapshot.top.end());
    EXPECT_EQ(decodeError(snapshot.json()).path, "generatedAt");

    // Syntax comes before everything: a broken document is invalid whatever its fields say.
    std::string json = snapshot.json();
    // Overwrites the closing brace with a comma. Both wrong-typed fields are still there, yet the
    // syntax error is what must be reported.
    json.back() = ',';
    EXPECT_EQ(decodeError(json).code, DecodeErrorCode::invalidJson);
}

TEST(WidgetDataReader, DuplicateKeysKeepTheLastValue) {
    SnapshotText snapshot;
    const std::string json = snapshot.json();
    const std::string withDuplicates =
        json.substr(0, json.size() - 1) +
        ", \"available\": \"12 \\u20ac\", \"hasData\": 7, \"hasData\": false}";
    const WidgetData data = decodeOk(withDuplicates);
    EXPECT_EQ(data.available, "12 \u20AC");
    EXPECT_FALSE(data.hasData);

    // Here the earlier value is valid and the last one is not, and the last one still decides.
    const std::string lastIsWrong = json.substr(0, json.size() - 1) + ", \"accentHex\": 1}";
    EXPECT_EQ(decodeError(lastIsWrong).path, "accentHex");
}

TEST(WidgetDataReader, DeeplyNestedValuesAreJudgedByTheirKind) {
    // At 100000 levels, a reader that used one stack frame per level could run out of stack. The
    // nested value must be judged just as an array, and the error path ends at the field or
    // element itself.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        Level level;
        std::string key;
        std::string value;
        std::string path;
    };
    for (const Case& c :
         std::vector<Case>{{Level::top, "upcoming", "[" + deep + "]", "upcoming[0]"},
                           {Level::line, "amount", deep, "upcoming[1].amount"},
                           {Level::budget, "pace", deep, "budget.pace"}}) {
        SCOPED_TRACE(c.path);
        SnapshotText snapshot;
        testing::set(membersAt(snapshot, c.level), c.key, c.value);
        EXPECT_EQ(decodeError(snapshot.json()).path, c.path);
    }
    SnapshotText unknown;
    // Under unknown keys the same depth is skipped and the snapshot stays valid, in a line as well
    // as at the top.
    testing::set(unknown.lines[0], "nested", deep);
    testing::set(unknown.top, "nested", "{\"a\": " + deep + "}");
    EXPECT_EQ(decodeOk(unknown.json()).upcoming.size(), 3u);
}

TEST(WidgetDataReader, RootMustBeAnObject) {
    // A root of null gives notAnObject, not nullValue, and an array is rejected even when its one
    // element is an object.
    for (const std::string json : {"[]", "null", "\"widget\"", "0", "true", "[{}]"}) {
        SCOPED_TRACE(json);
        const DecodeError error = decodeError(json);
        EXPECT_EQ(error.code, DecodeErrorCode::notAnObject);
        EXPECT_EQ(error.path, "(root)");
    }
}

TEST(WidgetDataReader, TextLevelRules) {
    const std::string valid = SnapshotText{}.json();
    const std::string bom = "\xEF\xBB\xBF";
    // One byte order mark is accepted at the very start and white space may surround the object;
    // the table below shows that a second mark, or one after a space, is not.
    EXPECT_TRUE(decodeOk(bom + valid) == decodeOk(valid));
    EXPECT_TRUE(decodeOk("\n\t " + valid + " \r\n") == decodeOk(valid));

    struct Case {
        std::string name;
        std::string json;
    };
    // The object without its closing brace, so that a case can append one more member, or a stray
    // piece of syntax, and then close it.
    const std::string open = valid.substr(0, valid.size() - 1);
    // Bad text under the unknown key x rejects as well, so a skipped value is still validated. C3
    // 28 lacks a continuation byte, C0 AF is a two-byte form of the slash, and ED A0 80 encodes
    // the surrogate U+D800. The UTF-16 case spells {} after the mark FF FE, and its explicit
    // length of 6 keeps the NUL bytes.
    const std::vector<Case> invalid{
        {"empty", ""},
        {"only a byte order mark", bom},
        {"two byte order marks", bom + bom + valid},
        {"byte order mark after whitespace", " " + bom + valid},
        {"trailing value", valid + " {}"},
        {"trailing comma", open + ",}"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"invalid UTF-8 in a field", open + ", \"horizon\": \"\xC3\x28\"}"},
        {"invalid UTF-8 under an unknown key", open + ", \"x\": \"\xFF\"}"},
        {"overlong encoding", open + ", \"x\": \"\xC0\xAF\"}"},
        {"encoded surrogate", open + ", \"x\": \"\xED\xA0\x80\"}"},
        {"lone surrogate escape", open + ", \"horizon\": \"\\ud800\"}"},
        {"raw control character", open + ", \"horizon\": \"a\nb\"}"},
        {"single quotes", open + ", 'x': 1}"},
        {"comment", open + " /* note */}"},
        {"NaN literal", open + ", \"x\": NaN}"},
        {"leading zero", open + ", \"x\": 01}"},
        {"UTF-16", std::string("\xFF\xFE{\0}\0", 6)},
        {"NUL after the value", valid + std::string(1, '\0')},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        const DecodeError error = decodeError(c.json);
        EXPECT_EQ(error.code, DecodeErrorCode::invalidJson);
        EXPECT_EQ(error.path, "(root)");
        EXPECT_FALSE(error.reason.empty());
        // Reasons must be printable ASCII, from 0x20 to 0x7E, so raw non-ASCII or control bytes of
        // the bad input cannot be echoed in them. The check works whether char is signed or not:
        // bytes from 0x80 up fail one bound or the other.
        for (const char ch : error.reason) {
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F)
                << "reason holds raw byte " << int(static_cast<unsigned char>(ch));
        }
    }
}

TEST(WidgetDataReader, EscapedTextsAreDecoded) {
    SnapshotText snapshot;
    // The raw string literal passes the backslashes on to the JSON reader untouched. The expected
    // 15 bytes are eight single characters, two for U+00E9, one NUL and four for U+1F600, which
    // comes from a surrogate pair; without the explicit length the string would end at the NUL.
    testing::set(snapshot.top, "horizon", R"("\"\\\/\b\f\n\r\t\u00e9\u0000\ud83d\ude00")");
    EXPECT_EQ(decodeOk(snapshot.json()).horizon,
              std::string("\"\\/\b\f\n\r\t\u00E9\0\U0001F600", 15));
}

TEST(WidgetDataReader, RejectsInputsOverSixteenMebibytesUnread) {
    const std::string valid = SnapshotText{}.json();
    // Trailing spaces are legal JSON, so they bring a valid snapshot to exactly maxSnapshotBytes,
    // which is still accepted. One space more gives tooLarge, so the limit counts white space as
    // well.
    std::string padded = valid + std::string(maxSnapshotBytes - valid.size(), ' ');
    EXPECT_EQ(decodeOk(padded).accentHex, "#5B5BF5");

    padded += ' ';
    const DecodeError error = decodeError(padded);
    EXPECT_EQ(error.code, DecodeErrorCode::tooLarge);
    EXPECT_EQ(error.path, "(root)");
}

TEST(WidgetDataReader, ByteSpanAndTextAgree) {
    const std::string json = SnapshotText{}.json();
    const auto bytes = std::as_bytes(std::span(json.data(), json.size()));
    EXPECT_TRUE(decodeWidgetData(bytes).value() == decodeWidgetData(json).value());
}

TEST(WidgetDataReader, EveryCodeIsDescribed) {
    std::vector<std::string> seen;
    // The codes are listed by hand, so a new one has to be added here to be checked. Each
    // description must be non-empty and differ from those already seen.
    for (const auto code :
         {DecodeErrorCode::invalidJson, DecodeErrorCode::notAnObject, DecodeErrorCode::missingKey,
          DecodeErrorCode::nullValue, DecodeErrorCode::wrongType, DecodeErrorCode::tooLarge}) {
        const std::string text = describe(code);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << text;
        seen.push_back(text);
    }
}

} // namespace
} // namespace tirelo
