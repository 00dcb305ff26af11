// Which content each view chooses when there is nothing (or not enough) to show.

#include <gtest/gtest.h>

#include "views/budget_widget_view.h"
#include "views/safe_to_spend_widget_view.h"
#include "views/upcoming_widget_view.h"
#include "widget_fixture.h"

namespace tirelo {
namespace {

using fixture::composeWidget;
using fixture::contentOf;
using fixture::textStrings;

const std::string openFr = "Ouvre Tirelo et relie un compte pour remplir ce widget.";
const std::string openEn = "Open Tirelo and link an account to fill this widget.";
const std::string planFr = "Adopte un plan dans Tirelo pour le suivre ici.";
const std::string planEn = "Adopt a plan in Tirelo to track it here.";

WidgetData snapshot(bool hasData, std::optional<std::string> language) {
    WidgetData data = WidgetData::sample();
    data.hasData = hasData;
    data.language = std::move(language);
    return data;
}

WidgetData withoutBudget(std::optional<std::string> language) {
    WidgetData data = snapshot(true, std::move(language));
    data.budget.reset();
    return data;
}

TEST(EmptyStates, EachViewChoosesItsTexts) {
    struct Case {
        const char* name;
        View view;
        WidgetFamily family;
        std::vector<std::string> expected;
    };
    const auto small = WidgetFamily::systemSmall;
    const auto medium = WidgetFamily::systemMedium;
    const Case cases[] = {
        {"safe: no snapshot",
         SafeToSpendWidgetView{std::nullopt}.body(),
         small,
         {"Reste \u00e0 vivre", openFr}},
        {"safe: no data, no language",
         SafeToSpendWidgetView{snapshot(false, std::nullopt)}.body(),
         small,
         {"Reste \u00e0 vivre", openFr}},
        {"safe: no data, en",
         SafeToSpendWidgetView{snapshot(false, "en")}.body(),
         small,
         {"Safe to spend", openEn}},
        {"safe: no data, EN",
         SafeToSpendWidgetView{snapshot(false, "EN")}.body(),
         small,
         {"Reste \u00e0 vivre", openFr}},
        {"safe: no data, en-GB",
         SafeToSpendWidgetView{snapshot(false, "en-GB")}.body(),
         small,
         {"Reste \u00e0 vivre", openFr}},
        {"budget: no snapshot",
         BudgetWidgetView{std::nullopt}.body(),
         small,
         {"Budget du mois", openFr}},
        {"budget: no data, en",
         BudgetWidgetView{snapshot(false, "en")}.body(),
         small,
         {"This month's budget", openEn}},
        {"budget: no data wins over a budget",
         BudgetWidgetView{snapshot(false, std::nullopt)}.body(),
         small,
         {"Budget du mois", openFr}},
        {"budget: no budget",
         BudgetWidgetView{withoutBudget(std::nullopt)}.body(),
         small,
         {"Budget du mois", planFr}},
        {"budget: no budget, en",
         BudgetWidgetView{withoutBudget("en")}.body(),
         small,
         {"This month's budget", planEn}},
        {"upcoming: no snapshot",
         UpcomingWidgetView{std::nullopt}.body(),
         medium,
         {"\u00c0 venir", openFr}},
        {"upcoming: no data, en",
         UpcomingWidgetView{snapshot(false, "en")}.body(),
         medium,
         {"Upcoming", openEn}},
        {"upcoming: no data, fr",
         UpcomingWidgetView{snapshot(false, "fr")}.body(),
         medium,
         {"\u00c0 venir", openFr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutNode widget = composeWidget(
            c.view, WidgetBackdrop{"#5B5BF5", nullptr, WidgetBackdrop::MascotPlace::none},
            c.family);
        const LayoutNode& content = contentOf(widget);
        EXPECT_EQ(textStrings(content), c.expected);
        // The empty state draws text only: no bar, no separators.
        EXPECT_TRUE(fixture::findAll(content, LayoutKind::capsule).empty());
        EXPECT_TRUE(fixture::findAll(content, LayoutKind::rectangle).empty());
        // Both lines at the top-leading corner of the content, 5 points apart.
        const auto lines = fixture::texts(content);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NEAR(lines[0]->frame.x, 11, 0.01);
        EXPECT_NEAR(lines[0]->frame.y, 11, 0.01);
        EXPECT_NEAR(lines[1]->frame.x, 11, 0.01);
        EXPECT_NEAR(lines[1]->frame.y, lines[0]->frame.y + lines[0]->frame.height + 5, 0.01);
        EXPECT_EQ(lines[0]->text->fontSize, 12);
        EXPECT_EQ(lines[1]->text->fontSize, 13);
    }
}

} // namespace
} // namespace tirelo
