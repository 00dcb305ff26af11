// The public JSON parsing test suite (tests/fixtures/json-test-suite/).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/snapshot_text.h"
#include "model/widget_data_json.h"

namespace tirelo {
namespace {

namespace fs = std::filesystem;

// The first letter of the name carries the expected verdict: y must parse, n must not, anything
// else may go either way. The bytes are kept exactly as read, since some documents are
// deliberately malformed.
struct Document {
    std::string name;
    std::string bytes;
};

// A folder that can't be opened sets the error code and yields no documents instead of throwing;
// SetUp turns that empty result into a failure.
std::vector<Document> suiteDocuments() {
    const fs::path folder = fs::path(TIRELO_FIXTURES) / "json-test-suite" / "test_parsing";
    std::vector<Document> documents;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        // Binary mode keeps line endings and control bytes from being translated, which could
        // change what a document tests.
        std::ifstream in(entry.path(), std::ios::binary);
        documents.push_back({entry.path().filename().string(),
                             std::string(std::istreambuf_iterator<char>(in), {})});
    }
    // Directory order is unspecified, so sorting by name keeps the order of failures the same
    // between runs.
    std::sort(documents.begin(), documents.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return documents;
}

class JsonParsingSuite : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running. Without it, a missing folder would
    // leave the loops with nothing to check and the tests would pass.
    void SetUp() override {
        documents_ = suiteDocuments();
        ASSERT_FALSE(documents_.empty())
            << "JSON parsing suite not found under " << TIRELO_FIXTURES;
    }
    std::vector<Document> documents_;
};

// Unknown keys are parsed and ignored, so a document placed under one decides alone whether the
// snapshot is still well-formed JSON.
TEST_F(JsonParsingSuite, EachDocumentUnderAnUnknownKey) {
    const std::string valid = testing::SnapshotText{}.json();
    const WidgetData expected = decodeWidgetData(valid).value();
    // Drops the closing brace so that one more member can be added: {"a": 1} becomes {"a": 1, then
    // , "suiteDocument": [] and } complete it. This relies on json() ending in the brace with
    // nothing after it.
    const std::string open = valid.substr(0, valid.size() - 1);
    for (const Document& document : documents_) {
        SCOPED_TRACE(document.name);
        const auto result = decodeWidgetData(open + ", \"suiteDocument\": " + document.bytes + "}");
        // For y documents the result must also equal the snapshot without the extra key, which
        // shows that the key left no trace in the decoded data.
        switch (document.name.front()) {
        case 'y':
            ASSERT_TRUE(result.ok()) << result.reason();
            EXPECT_TRUE(result.value() == expected);
            break;
        case 'n':
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().code, DecodeErrorCode::invalidJson);
            break;
        default: // implementation-defined: either answer, as long as a decoded one is right
            if (result) {
                EXPECT_TRUE(*result == expected);
            }
            break;
        }
    }
}

// No document has the shape of a snapshot, so each must be refused. The reason matters: n
// documents must fail as invalid JSON, while y documents are well-formed and must fail for
// something else. For the remaining ones any error will do.
TEST_F(JsonParsingSuite, NoDocumentAloneIsASnapshot) {
    for (const Document& document : documents_) {
        SCOPED_TRACE(document.name);
        const auto result = decodeWidgetData(document.bytes);
        ASSERT_FALSE(result.ok());
        const DecodeError& error = result.error();
        if (document.name.front() == 'n') {
            EXPECT_EQ(error.code, DecodeErrorCode::invalidJson);
        }
        if (document.name.front() == 'y') {
            EXPECT_NE(error.code, DecodeErrorCode::invalidJson) << error.reason;
        }
    }
}

} // namespace
} // namespace tirelo
