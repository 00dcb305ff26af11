// Long texts beside a spacer: the spacer shrinks to its minimum before a text is cut or loses a
// line. Measured with the real fonts in the real views.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.h"

namespace tirelo {
namespace {

// The nodes from `root` down to the node drawing `string`, root first; empty when none does.
std::vector<const LayoutNode*> pathTo(const LayoutNode& root, const std::string& string) {
    if (root.text && root.text->string == string)
        return {&root};
    for (const LayoutNode& child : root.children) {
        std::vector<const LayoutNode*> path = pathTo(child, string);
        if (!path.empty()) {
            path.insert(path.begin(), &root);
            return path;
        }
    }
    return {};
}

// The spacer of the innermost stack around the text that holds one directly.
const LayoutNode* spacerBeside(const std::vector<const LayoutNode*>& path) {
    for (auto ancestor = path.rbegin(); ancestor != path.rend(); ++ancestor) {
        for (const LayoutNode& child : (*ancestor)->children) {
            if (child.kind == LayoutKind::spacer)
                return &child;
        }
    }
    return nullptr;
}

LayoutNode safeToSpend(const WidgetData& data) {
    return fixture::composeWidget<SafeToSpendWidget>(data);
}

LayoutNode upcoming(const WidgetData& data) {
    return fixture::composeWidget<UpcomingWidget>(data);
}

TEST(SpacersYield, TextIsCutOnlyWhenTheSpacerBesideItIsAtItsMinimum) {
    struct Case {
        const char* name;
        std::function<LayoutNode(const WidgetData&)> compose;
        std::function<void(WidgetData&)> change;
        std::string text;
        bool cut;  // whether the text cannot fit even with the spacer at its minimum
        int lines; // lines the text shows
        double spacerMinimum;
    };
    const std::string merchant = "Un commer\u00e7ant au nom vraiment tr\u00e8s long pour une ligne";
    const std::string amount = "\u22121 234 567,89 \u20ac";
    const std::string horizon =
        "jusqu'au vendredi 28 novembre 2025 inclus, date de la prochaine paie";
    const Case cases[] = {
        {"long merchant: cut, the row's spacer at its minimum", upcoming,
         [&](WidgetData& d) { d.upcoming.front().merchant = merchant; }, merchant, true, 1, 6},
        {"long amount beside a short merchant: shown whole", upcoming,
         [&](WidgetData& d) { d.upcoming.front().amount = amount; }, amount, false, 1, 6},
        {"three-line horizon: every line shown", safeToSpend,
         [&](WidgetData& d) { d.horizon = horizon; }, horizon, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetData data = WidgetData::sample();
        c.change(data);
        const LayoutNode widget = c.compose(data);
        const std::vector<const LayoutNode*> path = pathTo(fixture::contentOf(widget), c.text);
        ASSERT_FALSE(path.empty()) << dumpText(widget);
        const LayoutNode& text = *path.back();
        const LayoutNode* spacer = spacerBeside(path);
        ASSERT_NE(spacer, nullptr);

        EXPECT_EQ(text.text->shown != text.text->string, c.cut) << text.text->shown;
        const double lineHeight = text.text->fontSize * 1.2102;
        EXPECT_NEAR(text.frame.height, c.lines * lineHeight, 0.05);
        const bool rowSpacer = spacer->frame.height == 0;
        const double spacerLength = rowSpacer ? spacer->frame.width : spacer->frame.height;
        if (c.cut) {
            EXPECT_NEAR(spacerLength, c.spacerMinimum, 0.01)
                << "a text is cut while its spacer keeps room";
        } else {
            EXPECT_GE(spacerLength, c.spacerMinimum - 0.01);
        }
    }
}

TEST(SpacersYield, RowMerchantTakesTheRoomTheSpacerGivesUp) {
    // The row is 214 wide (the list column): merchant column, spacing 8, spacer 6, spacing 8,
    // amount flush right. A cut merchant fills everything up to the spacer's minimum.
    WidgetData data = WidgetData::sample();
    data.upcoming.front().merchant =
        "Un commer\u00e7ant au nom vraiment tr\u00e8s long pour une ligne";
    const LayoutNode widget = upcoming(data);
    const LayoutNode& content = fixture::contentOf(widget);
    const LayoutNode& merchant = fixture::textNode(content, data.upcoming.front().merchant);
    const LayoutNode& amount = fixture::textNode(content, data.upcoming.front().amount);
    const double room = amount.frame.x - 8 - 6 - 8 - merchant.frame.x;
    EXPECT_NEAR(merchant.frame.width, room, 0.5) << merchant.text->shown;
    EXPECT_GT(merchant.frame.width, 120);
}

} // namespace
} // namespace tirelo
