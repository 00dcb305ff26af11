/*
 * Checks the three widgets of the bundle: their names and sizes, their content, the backdrop's
 * accent and mascot, and the provider behind their timelines. Most tests take a configuration from
 * widgetsUnderTest, lay it out for a hand-made entry with laidOut, and search the resulting tree
 * for a gradient or a picture. The bundle itself is built only where its order or its provider
 * matters. Several tests pair lists by index, so the order of the widgets is the same throughout.
 */
#include "app/bundle/tirelo_widget_bundle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host_driver.h"
#include "presentation/colors.h"
#include "support/layout_tree.h"
#include "toolkit/text_engine.h"
#include "views/budget_widget_view.h"
#include "views/safe_to_spend_widget_view.h"
#include "views/upcoming_widget_view.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;

using testing::nodesWhere;

// The halo's centre colour: the first stop of the backdrop's radial gradient.
std::optional<Color> haloCentre(const LayoutNode& widget) {
    for (const LayoutNode* node : nodesWhere(widget, [](const LayoutNode& n) {
             return n.shape && std::holds_alternative<RadialGradient>(n.shape->fill);
         })) {
        // The predicate has already checked the variant, so std::get cannot throw here; at(0)
        // still throws on a gradient without colours.
        return std::get<RadialGradient>(node->shape->fill).gradient.colors.at(0);
    }
    return std::nullopt;
}

// The result points into `widget`, so the tree must outlive any use of the nodes.
std::vector<const LayoutNode*> pictures(const LayoutNode& widget) {
    return nodesWhere(widget, [](const LayoutNode& n) { return n.image.has_value(); });
}

Point centreOf(const Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// Each call makes a new object of four equal pixels, so comparing pointers tells whether a layout
// holds this very picture.
SharedPicture aMascot() {
    return std::make_shared<const Picture>(2, 2, std::vector<std::uint32_t>(4, 0xFFFF00FFu));
}

// Each widget's configuration, with the view its content must hold.
struct WidgetUnderTest {
    const char* suffix;
    StaticConfiguration<TireloProvider> configuration;
    std::function<View(std::optional<WidgetData>)> view;
};

// The order is that of the bundle: the tests index this list alongside the bundle's widgets and
// their own tables of cases.
std::vector<WidgetUnderTest> widgetsUnderTest() {
    return {
        {"reste-a-vivre", SafeToSpendWidget{}.body(),
         [](std::optional<WidgetData> d) { return SafeToSpendWidgetView{std::move(d)}.body(); }},
        {"budget", BudgetWidget{}.body(),
         [](std::optional<WidgetData> d) { return BudgetWidgetView{std::move(d)}.body(); }},
        {"a-venir", UpcomingWidget{}.body(),
         [](std::optional<WidgetData> d) { return UpcomingWidgetView{std::move(d)}.body(); }},
    };
}

// Lays the entry out at the widget's first supported size; at(0) throws if a configuration lists
// none.
LayoutNode laidOut(const WidgetUnderTest& widget, const TireloEntry& entry) {
    return layoutWidget(widget.configuration.content(entry),
                        widget.configuration.supportedFamilies().at(0), textMeasurer());
}

TEST(TireloWidgetBundle, ListsTheThreeWidgetsInOrderWithOneSizeEach) {
    struct Expected {
        std::string kind;
        const char* name;
        const char* description;
        WidgetFamily family;
    };
    const std::string prefix(kindPrefix());
    const Expected expected[] = {
        {prefix + ".reste-a-vivre", "Reste à vivre",
         "Ce que tu peux encore dépenser d'ici la prochaine paie.", WidgetFamily::systemSmall},
        {prefix + ".budget", "Budget du mois",
         "Ce qu'il reste de ton budget, et si tu tiens le rythme.", WidgetFamily::systemSmall},
        {prefix + ".a-venir", "À venir",
         "Les prélèvements et rentrées des deux prochaines semaines.", WidgetFamily::systemMedium},
    };
    // The expected kinds are built from the same prefix, so an empty one would match on both sides
    // and go unnoticed without this check.
    EXPECT_FALSE(prefix.empty());
    const WidgetBundle bundle = TireloWidgetBundle{}.body();
    // Fatal, because the loop below indexes three widgets.
    ASSERT_EQ(bundle.widgets().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].kind);
        const Widget& widget = bundle.widgets()[i];
        EXPECT_EQ(widget.kind(), expected[i].kind);
        EXPECT_EQ(widget.displayName(), expected[i].name);
        EXPECT_EQ(widget.description(), expected[i].description);
        // The whole list is compared, so a second supported size fails as well as a wrong one.
        EXPECT_EQ(widget.supportedFamilies(), std::vector{expected[i].family});
        EXPECT_EQ(kindSuffixOf(widget.kind()), widgetsUnderTest()[i].suffix);
    }
}

TEST(TireloWidgetBundle, ContentIsTheWidgetViewOfTheEntrysData) {
    WidgetData noData = WidgetData::sample();
    noData.hasData = false;
    // No snapshot at all, a full one, and one that is present but says it has no data.
    const std::optional<WidgetData> datas[] = {std::nullopt, WidgetData::sample(), noData};
    for (const WidgetUnderTest& widget : widgetsUnderTest()) {
        for (const auto& data : datas) {
            SCOPED_TRACE(std::string(widget.suffix) + (data ? " with data" : " without data"));
            const LayoutNode whole = laidOut(widget, TireloEntry{{}, data, nullptr});
            const Size size = sizeOf(widget.configuration.supportedFamilies().at(0));
            // The view laid out by itself, inside the margin of 11 points the widget leaves on
            // each side: a width of 100 would leave 78, from x = 11 to x = 89.
            const LayoutNode alone =
                layout(widget.view(data), Proposal{size.width - 22, size.height - 22},
                       Point{11, 11}, textMeasurer());
            ASSERT_EQ(whole.children.size(), 2u) << "backdrop and content";
            // The backdrop comes first in the tree, so the content is child 1.
            EXPECT_EQ(dumpText(whole.children[1]), dumpText(alone));
        }
    }
}

TEST(TireloWidgetBundle, BackdropAccentIsTheSnapshotsOrTheFallback) {
    WidgetData noData = WidgetData::sample();
    noData.hasData = false;
    // Differs from the fallback in the first case, so falling back whenever hasData is false would
    // fail.
    noData.accentHex = "#123456";
    struct Case {
        const char* name;
        std::optional<WidgetData> data;
        const char* accent;
    };
    const Case cases[] = {
        {"absent data", std::nullopt, "#5B5BF5"},
        {"hasData false keeps its accent", noData, "#123456"},
    };
    for (const WidgetUnderTest& widget : widgetsUnderTest()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(widget.suffix) + ", " + c.name);
            const auto centre = haloCentre(laidOut(widget, TireloEntry{{}, c.data, nullptr}));
            ASSERT_TRUE(centre.has_value());
            const Color accent = colorFromHex(c.accent);
            // Only the three colour channels are compared; the transparency of the stop is not
            // checked.
            EXPECT_EQ(centre->red, accent.red);
            EXPECT_EQ(centre->green, accent.green);
            EXPECT_EQ(centre->blue, accent.blue);
        }
    }
}

TEST(TireloWidgetBundle, MascotStandsInItsCornerAndNeverOnTheBudget) {
    const SharedPicture mascot = aMascot();
    struct Case {
        const char* suffix;
        std::optional<Point> pictureCentre;
    };
    // Centres of the mascot's frame from the backdrop's geometry: bottom-trailing on the small
    // widget, bottom-leading on the medium one.
    const Case cases[] = {
        {"reste-a-vivre", Point{141.712, 157.624}},
        {"budget", std::nullopt},
        {"a-venir", Point{44.268, 155.244}},
    };
    // Must stay in the order of `cases`, as both are read with the same index.
    const auto widgets = widgetsUnderTest();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].suffix);
        // With and without data, as the mascot's place must not depend on the snapshot.
        for (const auto& data :
             {std::optional<WidgetData>(), std::optional(WidgetData::sample())}) {
            const LayoutNode widget = laidOut(widgets[i], TireloEntry{{}, data, mascot});
            const auto found = pictures(widget);
            if (!cases[i].pictureCentre) {
                EXPECT_TRUE(found.empty());
                // Goes on to the next data only; the check without a mascot after this loop still
                // runs for the budget.
                continue;
            }
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0]->image->picture, mascot) << "shared, not copied";
            const Point centre = centreOf(found[0]->frame);
            // The tolerance absorbs floating-point rounding in the frame's sums and halves,
            // nothing visible.
            EXPECT_NEAR(centre.x, cases[i].pictureCentre->x, 1e-9);
            EXPECT_NEAR(centre.y, cases[i].pictureCentre->y, 1e-9);
        }
        // An entry without a mascot draws no picture. The tree is a temporary, which lasts until
        // the end of this statement, long enough to ask whether the list is empty.
        EXPECT_TRUE(pictures(laidOut(widgets[i], TireloEntry{{}, std::nullopt, nullptr})).empty());
    }
}

TEST(TireloWidgetBundle, TheBundlesProviderIsTheOneGiven) {
    int readings = 0;
    // This clock stands still at the epoch and counts its calls. It captures the counter by
    // reference, so copies of the provider add to the same count.
    const TireloProvider provider(DataFolder::at("/nonexistent-tirelo-folder"), [&] {
        ++readings;
        return std::chrono::system_clock::time_point{};
    });
    const WidgetBundle bundle = TireloWidgetBundle{}.body(provider);
    for (const Widget& widget : bundle.widgets()) {
        const RequestAnswer answer = sendRequest(widget, WidgetRequest::timeline, {},
                                                 [] { return std::chrono::system_clock::now(); });
        // The reload date must be 30 minutes after the provider's clock. The request is given the
        // real time, so a date worked out from that one would be decades off.
        EXPECT_EQ(answer.reload->date, std::chrono::system_clock::time_point{} + 1800s);
    }
    // Three timeline requests make six readings in total, two per widget on average; a widget
    // built with another provider would leave the count short.
    EXPECT_EQ(readings, 6);
}

} // namespace
} // namespace tirelo
