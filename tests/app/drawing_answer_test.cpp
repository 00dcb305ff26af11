// The request and answer between a process asking for drawings and the confined child drawing
// them: what a drawing answers for each widget, and an answer reader that trusts nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "app/bundle/tirelo_widget_bundle.h"
#include "app/drawing/drawing_answer.h"
#include "support/layout_tree.h"
#include "toolkit/text_engine.h"

namespace tirelo {
namespace {

// A view, not a copy: the string has to outlive the span and the decoded pixels, which point into
// it.
std::span<const std::byte> bytesOf(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// A clock that stands still, so drawing and then hosting the same widget again in a test give the
// same texts.
const HostClock fixedClock = [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000));
};

DrawingAnswer drawSample(const DrawingOptions& options) {
    AnswerCollector collector(DrawingSink::Takes::pixels);
    const WidgetBundle bundle = TireloWidgetBundle{}.body(TireloProvider({}, fixedClock));
    const Result<DrawingReport> report =
        drawWidgets(bundle.widgets(), options, collector, fixedClock);
    // Does not end the function on failure, hence the check before `report->reloadDate` below. The
    // collector gathers the widgets; the reload date comes from the report and is added
    // afterwards.
    EXPECT_TRUE(report) << report.reason();
    collector.answer.reload = report ? report->reloadDate : std::nullopt;
    return collector.answer;
}

TEST(DrawingAnswer, CarriesEachRequestedWidgetsPixelsAndShownTextsThroughTheBytes) {
    DrawingOptions options;
    options.request = WidgetRequest::placeholder;
    options.scale = 2;
    // Asked for against the bundle's order, so that the answer's order proves which of the two is
    // followed.
    options.widgets = {"a-venir", "budget"};
    const DrawingAnswer drawn = drawSample(options);
    const std::string bytes = encodeAnswer(drawn).joined();
    const Result<DrawingAnswer> answer = decodeAnswer(bytesOf(bytes));
    ASSERT_TRUE(answer) << answer.reason();
    ASSERT_EQ(answer->widgets.size(), 2u); // the bundle's order
    EXPECT_EQ(answer->widgets[0].suffix, "budget");
    EXPECT_EQ(answer->widgets[1].suffix, "a-venir");

    const WidgetBundle bundle = TireloWidgetBundle{}.body(TireloProvider({}, fixedClock));
    for (std::size_t i = 0; i < 2; ++i) {
        // The bundle's first widget was not requested, so answer 0 (budget) belongs to widget 1
        // and answer 1 (a-venir) to widget 2.
        const Widget& widget = bundle.widgets()[i + 1];
        SCOPED_TRACE(widget.kind());
        const HostedWidget hosted =
            hostWidget(widget, WidgetRequest::placeholder, textMeasurer(), fixedClock);
        const std::vector<std::string> shown = shownTexts(hosted.layout);
        EXPECT_EQ(answer->widgets[i].texts, shown);
        EXPECT_FALSE(shown.empty());
        // The pixels are read where they lie in the answer, each picture 64 bytes in line with
        // the answer's start, as a mapped answer's page is.
        const auto& pixels = std::get<AnsweredPixels>(answer->widgets[i].drawing);
        EXPECT_EQ(pixels.scale, 2);
        // A medium widget is 170 points high, times the scale of 2.
        EXPECT_EQ(pixels.height, 340);
        // Measured from the start of the bytes, not as an address: the string's own buffer need
        // not begin on a multiple of 64.
        EXPECT_EQ((reinterpret_cast<const char*>(pixels.pixels) - bytes.data()) % 64, 0);
        // The cast comes first so that the product is computed in size_t. Rows follow one another
        // without padding: width times height values are the whole picture.
        const std::vector<std::uint32_t> read(
            pixels.pixels, pixels.pixels + static_cast<std::size_t>(pixels.width) * pixels.height);
        EXPECT_EQ(read, std::get<DrawnPixels>(drawn.widgets[i].drawing).raster.pixels);
    }
    EXPECT_EQ(answer->widgets[0].texts.front(), "Budget du mois");
    EXPECT_EQ(answer->language, ""); // the sample has none
}

TEST(DrawingAnswer, ShownTextsAreTheDrawnStringsInTreeOrderSkippingEmptyOnes) {
    LayoutNode root{.kind = LayoutKind::vstack};
    LayoutNode cut{.kind = LayoutKind::text};
    // `string` is the full text, `shown` the cut one; the result must hold the second.
    cut.text = TextDrawing{.string = "Courses alimentaires", .shown = "Courses ali…"};
    LayoutNode empty{.kind = LayoutKind::text};
    empty.text = TextDrawing{.string = "", .shown = ""};
    LayoutNode row{.kind = LayoutKind::hstack};
    LayoutNode amount{.kind = LayoutKind::text};
    amount.text = TextDrawing{.string = "−12 €", .shown = "−12 €"};
    // The braces copy the nodes, so each one is filled before it is put into its parent. The walk
    // goes down before it goes on: `row` gives its cut text before `amount`, and `empty` leaves no
    // gap.
    row.children = {cut, empty};
    root.children = {row, amount};
    EXPECT_EQ(shownTexts(root), (std::vector<std::string>{"Courses ali…", "−12 €"}));
}

TEST(DrawingAnswer, KeepsAFileDrawingAReloadDateBeforeTheEpochTheLanguageAndTheFailures) {
    DrawingAnswer answer;
    answer.language = "en";
    // 1.5 seconds before the epoch: the sign must survive, and so must the half second, which a
    // date sent in whole seconds would lose.
    answer.reload = std::chrono::system_clock::time_point(std::chrono::milliseconds(-1500));
    answer.widgets.push_back(
        {"budget", {"a", "b"}, std::string("%PDF-1.5 …"), *answer.reload, std::nullopt});
    answer.failures.push_back({"a-venir", "cannot draw com.tirelo.a-venir: out of memory"});
    // The encoded bytes are a temporary, gone after this statement. A file drawing comes back as a
    // string of its own, so unlike pixels it can still be read below.
    const Result<DrawingAnswer> read = decodeAnswer(bytesOf(encodeAnswer(answer).joined()));
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(read->reload, answer.reload);
    EXPECT_EQ(std::get<std::string>(read->widgets.at(0).drawing), "%PDF-1.5 …");
    EXPECT_EQ(read->widgets[0].texts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read->widgets[0].entryDate, *answer.reload);
    EXPECT_EQ(read->language, "en");
    ASSERT_EQ(read->failures.size(), 1u);
    EXPECT_EQ(read->failures[0].suffix, "a-venir");
    EXPECT_EQ(read->failures[0].reason, answer.failures[0].reason);
}

TEST(DrawingAnswer, ASinkGivenTheWrongFormFailsWithoutThrowing) {
    AnswerCollector collector(DrawingSink::Takes::pixels);
    const WidgetBundle bundle = TireloWidgetBundle{}.body(TireloProvider({}, fixedClock));
    const HostedWidget hosted =
        hostWidget(bundle.widgets()[1], WidgetRequest::placeholder, textMeasurer(), fixedClock);
    // The collector was made to take pixels and gets a file's bytes. The wrong form has to come
    // back as a failed Status and leave no widget in the answer.
    const Status taken =
        collector.take(DrawnWidget{bundle.widgets()[1], "budget", hosted}, std::string("png"));
    EXPECT_FALSE(taken);
    EXPECT_TRUE(collector.answer.widgets.empty());
}

// Little-endian fields as the encoder lays them out.
struct Bytes {
    // Writes the value as it lies in memory, so the type decides the width: a plain int such as a
    // picture's width takes 4 bytes, a date's std::int64_t 8. Passing another type shifts the
    // fields after it.
    template <class T> Bytes& put(T value) {
        text.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    Bytes& string(const std::string& s) {
        put(static_cast<std::uint32_t>(s.size()));
        text += s;
        return *this;
    }
    // Zeros up to the next multiple of 64, where a picture's pixels start.
    Bytes& align() {
        // The outer remainder leaves an aligned text unchanged: 78 bytes get 64 - 14 = 50 zeros
        // and end at 128, while for 128 bytes the inner part gives 64 and the remainder turns it
        // into 0.
        text.append((64 - text.size() % 64) % 64, '\0');
        return *this;
    }
    std::string text;
};

Bytes header(std::uint32_t count) {
    // In order: the mark, the flag saying whether a reload date is given, that date, the language
    // and the number of widgets; 24 bytes with an empty language. The date's 8 bytes are there
    // even when the flag is 0.
    return Bytes{}
        .put(std::uint32_t{0x32415754})
        .put(std::uint32_t{0})
        .put(std::int64_t{0})
        .string("")
        .put(count);
}

// One widget's suffix, entry date and no reload date.
Bytes widgetHead(std::uint32_t count, const std::string& suffix) {
    // Brings the 24 header bytes to 58 for "budget": 10 for the suffix, 12 for the entry date's
    // flag and value, 12 for the unset reload date.
    return header(count)
        .string(suffix)
        .put(std::uint32_t{1})
        .put(std::int64_t{5})
        .put(std::uint32_t{0})
        .put(std::int64_t{0});
}

TEST(DrawingAnswer, RefusesHostileAnswersBeforeAllocatingForThem) {
    // A picture of one pixel: no texts, payload kind 1 for pixels, then width, height and scale.
    // The fields end at byte 78, `align` fills up to 128 and the pixel ends at 132.
    const std::string drawn = widgetHead(1, "budget")
                                  .put(std::uint32_t{0})
                                  .put(std::uint32_t{1})
                                  .put(1)
                                  .put(1)
                                  .put(1)
                                  .align()
                                  .put(std::uint32_t{0xff00ff00})
                                  .text;
    // No failures follow. This answer must decode, or the refusals below could come from an error
    // in the hand-made layout rather than from what a case changes.
    const std::string valid = drawn + Bytes{}.put(std::uint32_t{0}).text;
    ASSERT_TRUE(decodeAnswer(bytesOf(valid)));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Several counts and lengths claim far more than the bytes hold: the 4096 × 4096 picture would
    // need 64 MiB of pixels and comes with none, the file claims 1 GiB. Payload kind 2 is a file,
    // 7 is no known kind. `substr(4)` keeps all but the mark, `substr(8)` all but the mark and the
    // reload flag.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"wrong mark", Bytes{}.put(std::uint32_t{1}).text + valid.substr(4)},
        {"too many widgets", header(100'000).text},
        {"a language longer than allowed", Bytes{}
                                               .put(std::uint32_t{0x32415754})
                                               .put(std::uint32_t{0})
                                               .put(std::int64_t{0})
                                               .string(std::string(100, 'e'))
                                               .put(std::uint32_t{0})
                                               .text},
        {"a 4096 × 4096 picture with no pixels", widgetHead(1, "budget")
                                                     .put(std::uint32_t{0})
                                                     .put(std::uint32_t{1})
                                                     .put(4096)
                                                     .put(4096)
                                                     .put(1)
                                                     .text},
        {"a picture larger than allowed", widgetHead(1, "budget")
                                              .put(std::uint32_t{0})
                                              .put(std::uint32_t{1})
                                              .put(5000)
                                              .put(1)
                                              .put(1)
                                              .text},
        {"a negative width", widgetHead(1, "budget")
                                 .put(std::uint32_t{0})
                                 .put(std::uint32_t{1})
                                 .put(-1)
                                 .put(1)
                                 .put(1)
                                 .text},
        {"a scale of 0", widgetHead(1, "budget")
                             .put(std::uint32_t{0})
                             .put(std::uint32_t{1})
                             .put(1)
                             .put(1)
                             .put(0)
                             .text},
        {"an unknown payload",
         widgetHead(1, "budget").put(std::uint32_t{0}).put(std::uint32_t{7}).text},
        {"a text longer than the answer",
         widgetHead(1, "budget").put(std::uint32_t{1}).put(std::uint32_t{0xffffffff}).text},
        {"a suffix longer than allowed", widgetHead(1, std::string(200, 'x')).text},
        {"a widget without entry date", header(1)
                                            .string("budget")
                                            .put(std::uint32_t{0})
                                            .put(std::int64_t{0})
                                            .put(std::uint32_t{0})
                                            .put(std::int64_t{0})
                                            .put(std::uint32_t{0})
                                            .put(std::uint32_t{1})
                                            .put(1)
                                            .put(1)
                                            .put(1)
                                            .put(std::uint32_t{0})
                                            .text},
        {"millions of texts", widgetHead(1, "budget").put(std::uint32_t{50'000'000}).text},
        {"a file longer than the answer", widgetHead(1, "budget")
                                              .put(std::uint32_t{0})
                                              .put(std::uint32_t{2})
                                              .put(std::uint32_t{1 << 30})
                                              .text},
        {"bytes after the last widget", valid + "x"},
        {"no count of failures", drawn},
        {"too many failures", drawn + Bytes{}.put(std::uint32_t{100'000}).text},
        {"a failure without its reason",
         drawn + Bytes{}.put(std::uint32_t{1}).string("budget").text},
        {"a failure's reason longer than allowed",
         drawn +
             Bytes{}.put(std::uint32_t{1}).string("budget").string(std::string(5000, 'r')).text},
        {"a reload flag that is neither 0 nor 1",
         Bytes{}.put(std::uint32_t{0x32415754}).put(std::uint32_t{2}).text + valid.substr(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeAnswer(bytesOf(c.bytes)));
    }
    // Cut anywhere, a real answer is refused.
    DrawingOptions options;
    options.request = WidgetRequest::placeholder;
    options.scale = 1;
    options.widgets = {"budget"};
    const std::string real = encodeAnswer(drawSample(options)).joined();
    // Tries cuts 97 bytes apart, from 0 on. 97 is odd, so they fall at changing places between the
    // 64-byte boundaries. The full length is left out, as it would decode.
    for (std::size_t size = 0; size < real.size(); size += 97) {
        EXPECT_FALSE(decodeAnswer(bytesOf(real.substr(0, size)))) << size;
    }
}

TEST(DrawingRequest, TravelsWholeAndRefusesForgedOnes) {
    DrawingOptions options;
    options.request = WidgetRequest::snapshot;
    options.scale = 3;
    options.format = OutputFormat::svg;
    // Not the bundle's order: a request keeps the names as they were given, whereas an answer
    // lists its widgets in the bundle's order.
    options.widgets = {"budget", "a-venir"};
    const std::string bytes = encodeRequest(options);
    const Result<DrawingOptions> read = decodeRequest(bytesOf(bytes));
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(read->request, WidgetRequest::snapshot);
    EXPECT_EQ(read->scale, 3);
    EXPECT_EQ(read->format, OutputFormat::svg);
    EXPECT_EQ(read->widgets, options.widgets);

    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(decodeRequest(bytesOf(bytes.substr(0, size)))) << size;
    }
    // The encoder writes this scale without complaint, so the refusal is the decoder's.
    options.scale = 9;
    EXPECT_FALSE(decodeRequest(bytesOf(encodeRequest(options))));
    // `bytes` still holds the request with scale 3, so the extra byte is the one reason to refuse
    // it.
    EXPECT_FALSE(decodeRequest(bytesOf(bytes + "x")));
}

} // namespace
} // namespace tirelo
