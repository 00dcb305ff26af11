// Which content each view chooses when there is nothing (or not enough) to show.

#include <gtest/gtest.h>

#include "widget_fixture.h"

namespace tirelo {
namespace {

using fixture::composeWidget;
using fixture::contentOf;
using fixture::textStrings;

// The expected wording is written out here rather than read from the views, so a change to a
// view's text makes the test fail.
const std::string openFr = "Ouvre Tirelo et relie un compte pour remplir ce widget.";
const std::string openEn = "Open Tirelo and link an account to fill this widget.";
const std::string planFr = "Adopte un plan dans Tirelo pour le suivre ici.";
const std::string planEn = "Adopt a plan in Tirelo to track it here.";

// Starts from the full sample and changes just the flag and the language. The sample's amounts,
// budget and rows stay in place, so a view that ignored hasData would show them and fail the text
// comparison.
WidgetData snapshot(bool hasData, std::optional<std::string> language) {
    WidgetData data = WidgetData::sample();
    data.hasData = hasData;
    data.language = std::move(language);
    return data;
}

// Keeps hasData true and removes the budget alone, which takes the budget view past its "no data"
// choice to the text about adopting a plan.
WidgetData withoutBudget(std::optional<std::string> language) {
    WidgetData data = snapshot(true, std::move(language));
    data.budget.reset();
    return data;
}

TEST(EmptyStates, EachViewChoosesItsTexts) {
    struct Case {
        const char* name;
        LayoutNode widget;
        std::vector<std::string> expected;
    };
    // The language rows pin an exact match: "en" gives English, while "EN", "en-GB", "fr" and an
    // unset language all give French. Each widget is composed while this array is initialised,
    // before the loop sets its trace.
    const Case cases[] = {
        {"safe: no snapshot",
         composeWidget<SafeToSpendWidget>(std::nullopt),
         {"Reste \u00e0 vivre", openFr}},
        {"safe: no data, no language",
         composeWidget<SafeToSpendWidget>(snapshot(false, std::nullopt)),
         {"Reste \u00e0 vivre", openFr}},
        {"safe: no data, en",
         composeWidget<SafeToSpendWidget>(snapshot(false, "en")),
         {"Safe to spend", openEn}},
        {"safe: no data, EN",
         composeWidget<SafeToSpendWidget>(snapshot(false, "EN")),
         {"Reste \u00e0 vivre", openFr}},
        {"safe: no data, en-GB",
         composeWidget<SafeToSpendWidget>(snapshot(false, "en-GB")),
         {"Reste \u00e0 vivre", openFr}},
        {"budget: no snapshot",
         composeWidget<BudgetWidget>(std::nullopt),
         {"Budget du mois", openFr}},
        {"budget: no data, en",
         composeWidget<BudgetWidget>(snapshot(false, "en")),
         {"This month's budget", openEn}},
        {"budget: no data wins over a budget",
         composeWidget<BudgetWidget>(snapshot(false, std::nullopt)),
         {"Budget du mois", openFr}},
        {"budget: no budget",
         composeWidget<BudgetWidget>(withoutBudget(std::nullopt)),
         {"Budget du mois", planFr}},
        {"budget: no budget, en",
         composeWidget<BudgetWidget>(withoutBudget("en")),
         {"This month's budget", planEn}},
        {"upcoming: no snapshot",
         composeWidget<UpcomingWidget>(std::nullopt),
         {"\u00c0 venir", openFr}},
        {"upcoming: no data, en",
         composeWidget<UpcomingWidget>(snapshot(false, "en")),
         {"Upcoming", openEn}},
        {"upcoming: no data, fr",
         composeWidget<UpcomingWidget>(snapshot(false, "fr")),
         {"\u00c0 venir", openFr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutNode& content = contentOf(c.widget);
        // Comparing whole vectors checks the number and order of the texts as well as their
        // wording.
        EXPECT_EQ(textStrings(content), c.expected);
        // The empty state draws text only: no bar, no separators.
        EXPECT_TRUE(fixture::findAll(content, LayoutKind::capsule).empty());
        EXPECT_TRUE(fixture::findAll(content, LayoutKind::rectangle).empty());
        // Both lines at the top-leading corner of the content, 5 points apart.
        const auto lines = fixture::texts(content);
        // The indexing below needs two entries. A failed ASSERT leaves the whole test, so later
        // cases would not run.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NEAR(lines[0]->frame.x, 11, 0.01);
        EXPECT_NEAR(lines[0]->frame.y, 11, 0.01);
        EXPECT_NEAR(lines[1]->frame.x, 11, 0.01);
        // The second line is placed from the measured height of the first, so no font figure is
        // needed here. A title 14.52 high, for example, puts it at 11 + 14.52 + 5 = 30.52.
        EXPECT_NEAR(lines[1]->frame.y, lines[0]->frame.y + lines[0]->frame.height + 5, 0.01);
        EXPECT_EQ(lines[0]->text->fontSize, 12);
        EXPECT_EQ(lines[1]->text->fontSize, 13);
    }
}

} // namespace
} // namespace tirelo
