/*
 * Builds the benchmarks' inputs on first use and keeps them in function-local statics, so later
 * calls return the same objects. The sample text is read from whichever folder was chosen, while
 * the large text is encoded from a record generated in memory. A failure while preparing an input
 * is thrown as an exception.
 */
#include "bench_input.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <variant>

#include "model/widget_data_json.h"

namespace tirelo::bench {

namespace {

std::string encoded(const WidgetData& data, int indent) {
    EncodeResult result = encodeWidgetData(data, indent);
    if (result) {
        return std::move(result).value();
    }
    throw std::runtime_error("the benchmark snapshot cannot be written");
}

std::filesystem::path folderWithBuiltInSample() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tirelo-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
    // and the path is built from it only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    const std::filesystem::path folder(pattern);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any caller opens it.
    std::ofstream(folder / snapshotFileName, std::ios::binary) << encoded(WidgetData::sample(), 2);
    return folder;
}

DataFolder chooseSampleFolder() {
    const std::filesystem::path peers(TIRELO_PEERS_SAMPLE);
    std::error_code error;
    // With the error_code overload, a missing or unreadable path counts as "no file" and leads to
    // the built-in sample instead of an exception.
    if (std::filesystem::is_regular_file(peers / snapshotFileName, error)) {
        return DataFolder::at(peers);
    }
    return DataFolder::at(folderWithBuiltInSample());
}

} // namespace

const DataFolder& sampleFolder() {
    static const DataFolder folder = chooseSampleFolder();
    return folder;
}

const std::string& sampleSnapshotText() {
    static const std::string text = [] {
        std::ifstream file(sampleFolder().widgetDataFile(), std::ios::binary);
        // The empty braces make the end-of-stream iterator, so the whole file is copied byte for
        // byte.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    return text;
}

WidgetData snapshotWithLines(std::size_t lines) {
    static constexpr const char* merchants[] = {"Loyer",
                                                "Navigo",
                                                "Salaire",
                                                "Électricité",
                                                "Crédit immobilier",
                                                "Assurance habitation",
                                                "Abonnement téléphonique",
                                                "Épargne programmée"};
    static constexpr const char* amounts[] = {"−890 €", "−89 €",       "+2 950 €",
                                              "−40 €",  "−1 204,50 €", "−18,99 €"};
    WidgetData data = WidgetData::sample();
    // Only the upcoming lines are replaced; the other fields keep the sample's values. Zero lines
    // gives an empty list.
    data.upcoming.clear();
    data.upcoming.reserve(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        const bool income = i % 7 == 2;
        data.upcoming.push_back(WidgetData::Line{
            .id = "line-" + std::to_string(i),
            .merchant =
                std::string(merchants[i % std::size(merchants)]) + " n°" + std::to_string(i),
            .when = "dans " + std::to_string(1 + i % 30) + " j",
            .amount = income ? "+2 950 €" : amounts[i % std::size(amounts)],
            .isIncome = income,
        });
    }
    return data;
}

const std::string& largeSnapshotText() {
    static const std::string text = encoded(snapshotWithLines(10000), -1);
    return text;
}

} // namespace tirelo::bench
