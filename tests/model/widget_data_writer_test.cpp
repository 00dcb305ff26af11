/*
 * Checks the JSON text that encodeWidgetData makes from a WidgetData: key order, absent optionals,
 * indentation, refusals and the way back through decodeOk. Tests start from plainRecord() or
 * WidgetData::sample(), change some fields and encode; encodeOk() turns an unexpected refusal into
 * a test failure. The refusal and round-trip tests are tables of named changes, each applied to a
 * fresh sample, so no case sees what another one did.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/widget_data_json.h"
#include "support/decode_ok.h"

namespace tirelo {
namespace {

using testing::decodeOk;

constexpr double infinity = std::numeric_limits<double>::infinity();

// Sets neither language, upcoming nor budget, so the first expected text also fixes what untouched
// fields give: no language or budget key, but an empty upcoming list.
WidgetData plainRecord() {
    WidgetData data;
    data.generatedAt = 12.5;
    data.accentHex = "#00FF00";
    data.available = "0 \u20AC";
    data.horizon = "h";
    data.perDay = "p";
    data.upcomingTotal = "t";
    data.upcomingCaption = "c";
    return data;
}

std::string encodeOk(const WidgetData& data, int indent = -1) {
    auto result = encodeWidgetData(data, indent);
    if (!result) {
        const auto& error = result.error();
        // ADD_FAILURE records the failure and carries on; a fatal assertion needs a void function,
        // and this one returns a string. The caller then goes on with an empty text.
        ADD_FAILURE() << "refused at " << error.path << ": " << error.reason;
        return {};
    }
    return result.value();
}

TEST(WidgetDataWriter, WritesKeysInDeclarationOrderAndLeavesAbsentOptionalsOut) {
    WidgetData data = plainRecord();
    EXPECT_EQ(encodeOk(data),
              R"({"generatedAt":12.5,"accentHex":"#00FF00","hasData":false,"available":"0 €",)"
              R"("isNegative":false,"horizon":"h","perDay":"p","upcomingTotal":"t",)"
              R"("upcomingCaption":"c","upcoming":[]})");

    data.language = "en";
    data.upcoming.push_back({"7", "M", "w", "+1", true});
    // A whole number in a floating field must keep its decimal, so 1 is expected as 1.0. The empty
    // pace must leave no key between fraction and isOver.
    data.budget = WidgetData::Budget{
        .headline = "H", .detail = "D", .fraction = 1, .pace = {}, .isOver = true};
    EXPECT_EQ(
        encodeOk(data),
        R"({"language":"en","generatedAt":12.5,"accentHex":"#00FF00","hasData":false,"available":"0 €",)"
        R"("isNegative":false,"horizon":"h","perDay":"p","upcomingTotal":"t","upcomingCaption":"c",)"
        R"("upcoming":[{"id":"7","merchant":"M","when":"w","amount":"+1","isIncome":true}],)"
        R"("budget":{"headline":"H","detail":"D","fraction":1.0,"isOver":true}})");

    // Zero is a value, not an absence: the key must now appear, as 0.0.
    data.budget->pace = 0;
    EXPECT_NE(encodeOk(data).find(R"("fraction":1.0,"pace":0.0,"isOver":true)"), std::string::npos);
}

TEST(WidgetDataWriter, IndentsOnRequest) {
    const std::string pretty = encodeOk(WidgetData::sample(), 2);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the text begins with this prefix.
    EXPECT_EQ(pretty.rfind("{\n  \"generatedAt\": 0.0,\n  \"accentHex\": \"#5B5BF5\",", 0), 0u);
    EXPECT_TRUE(decodeOk(pretty) == WidgetData::sample());
}

TEST(WidgetDataWriter, RefusesWhatJsonCannotCarry) {
    struct Case {
        std::string name;
        std::function<void(WidgetData&)> change;
        std::string path;
    };
    // The changes dereference budget and index upcoming[1], so the sample must hold a budget and
    // at least two lines. In the text cases, C3 is a lead byte without its continuation, ED A0 80
    // would encode the surrogate U+D800, and FF occurs nowhere in UTF-8.
    const std::vector<Case> cases{
        {"NaN generatedAt", [](WidgetData& d) { d.generatedAt = std::nan(""); }, "generatedAt"},
        {"infinite generatedAt", [](WidgetData& d) { d.generatedAt = infinity; }, "generatedAt"},
        {"infinite fraction", [](WidgetData& d) { d.budget->fraction = -infinity; },
         "budget.fraction"},
        {"NaN pace", [](WidgetData& d) { d.budget->pace = std::nan(""); }, "budget.pace"},
        {"broken UTF-8 in a line", [](WidgetData& d) { d.upcoming[1].merchant = "Loyer\xC3"; },
         "upcoming[1].merchant"},
        {"encoded surrogate", [](WidgetData& d) { d.language = "\xED\xA0\x80"; }, "language"},
        {"broken UTF-8 in the budget", [](WidgetData& d) { d.budget->detail = "\xFF"; },
         "budget.detail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetData data = WidgetData::sample();
        c.change(data);
        const auto result = encodeWidgetData(data);
        // Fatal, because the lines below read error(), which needs a refusal.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().path, c.path);
        EXPECT_FALSE(result.error().reason.empty());
    }
}

TEST(WidgetDataWriter, RoundTripGivesAnEqualRecord) {
    struct Case {
        std::string name;
        std::function<void(WidgetData&)> change;
    };
    const std::vector<Case> cases{
        {"sample", [](WidgetData&) {}},
        {"all optionals absent",
         [](WidgetData& d) {
             d.language.reset();
             d.budget.reset();
         }},
        {"pace absent", [](WidgetData& d) { d.budget->pace.reset(); }},
        {"no lines", [](WidgetData& d) { d.upcoming.clear(); }},
        {"awkward texts",
         [](WidgetData& d) {
             d.language = "";
             // The explicit length carries the string past its embedded nul, where construction
             // from a plain C string would stop.
             d.horizon =
                 std::string("quote \" backslash \\ slash / tab \t nul \0 bell \x07 end", 48);
             d.upcoming[0].merchant = "\U0001F600 \uFEFF \u2028 \uFFFF e\u0301";
             d.budget->detail = "\x7F";
         }},
        {"extreme numbers",
         [](WidgetData& d) {
             d.generatedAt = std::numeric_limits<double>::max();
             d.budget->fraction = std::numeric_limits<double>::denorm_min();
             // Negative zero compares equal to zero, so only the signbit check below can notice a
             // lost sign.
             d.budget->pace = -0.0;
         }},
        {"awkward decimals",
         [](WidgetData& d) {
             // The sum is 0.30000000000000004, which needs 17 significant digits to come back as
             // the same double.
             d.generatedAt = 0.1 + 0.2;
             d.budget->fraction = 1e-7;
             d.budget->pace = 123456789012345678.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetData data = WidgetData::sample();
        c.change(data);
        for (const int indent : {-1, 0, 4}) {
            const WidgetData back = decodeOk(encodeOk(data, indent));
            EXPECT_TRUE(back == data);
            // Floats come back bit for bit, the sign of zero included.
            EXPECT_EQ(std::memcmp(&back.generatedAt, &data.generatedAt, sizeof(double)), 0);
            // Cases without a budget or pace skip this check, and a decoder that dropped either
            // fails the comparison above instead of dereferencing an empty optional here.
            if (data.budget && data.budget->pace && back.budget && back.budget->pace) {
                EXPECT_EQ(std::signbit(*back.budget->pace), std::signbit(*data.budget->pace));
            }
            EXPECT_EQ(back.horizon, data.horizon); // texts come back byte for byte
        }
    }
}

} // namespace
} // namespace tirelo
