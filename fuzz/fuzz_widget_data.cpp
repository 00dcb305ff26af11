// Feeds arbitrary bytes to the snapshot reader. Whatever it accepts must be writable, reading
// the written text must give an equal record, and so must reading it with unknown members of
// every kind added to each of its objects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/widget_data_json.h"
#include "support/unknown_members.h"

namespace {

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "fuzz_widget_data: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirelo;
    const auto bytes = std::as_bytes(std::span(data, size));
    const DecodeResult decoded = decodeWidgetData(bytes);
    if (!decoded) {
        const auto& error = decoded.error();
        if (error.path.empty() || error.reason.empty() || describe(error.code)[0] == '\0') {
            failure("a rejection without path, reason or description");
        }
        return 0;
    }

    // The reader yields no NaN, so a record equals itself.
    const WidgetData& record = decoded.value();
    if (!(record == record)) {
        failure("a decoded record is not equal to itself");
    }
    for (const int indent : {-1, 2}) {
        const EncodeResult encoded = encodeWidgetData(record, indent);
        if (!encoded) {
            failure("a decoded record cannot be written");
        }
        const DecodeResult again = decodeWidgetData(encoded.value());
        if (!again || !(again.value() == record)) {
            failure("writing then reading changed the record");
        }
    }

    // The input's own layout (spaces, key order, escapes) is what the skip state sees, so the
    // unknown members go into the input itself; which kinds come first follows the input.
    static const std::vector<std::string_view> values(testing::unknownMemberValues.begin(),
                                                      testing::unknownMemberValues.end());
    const std::string padded = testing::withUnknownMembers(
        std::string_view(reinterpret_cast<const char*>(data), size), values, size % values.size());
    const DecodeResult again = decodeWidgetData(padded);
    if (!again || !(again.value() == record)) {
        failure("unknown members changed the record");
    }
    return 0;
}
