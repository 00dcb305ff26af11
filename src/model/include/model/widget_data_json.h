#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/widget_data.h"

namespace tirelo {

// Stable codes for why a snapshot was rejected. The numbers never change meaning.
enum class DecodeErrorCode : std::uint8_t {
    invalidJson = 1, // the bytes are not one well-formed UTF-8 JSON value
    notAnObject = 2, // a record's value is not a JSON object
    missingKey = 3,  // a required key is absent
    nullValue = 4,   // a required key holds null
    wrongType = 5,   // a value has another JSON type than its field
    tooLarge = 6,    // the input is larger than a snapshot may be
};

// One-line description of a code, e.g. "a required key is missing".
const char* describe(DecodeErrorCode code);

// A failure of the usual shape (a code and a reason) that also says where the snapshot goes
// wrong.
struct DecodeError {
    DecodeErrorCode code;
    std::string path;   // "(root)", "budget.pace", "upcoming[3].amount"
    std::string reason; // "expected a number or null, found a string"
};

using DecodeResult = Result<WidgetData, DecodeError>;

// The largest snapshot the reader accepts; anything longer is refused with `tooLarge` unread.
inline constexpr std::size_t maxSnapshotBytes = std::size_t{16} << 20;

// Reads one snapshot from the whole JSON text by the strict rules of the format.
// Never throws.
DecodeResult decodeWidgetData(std::span<const std::byte> bytes);
DecodeResult decodeWidgetData(std::string_view text);

struct EncodeError {
    Code code = Code::malformed;
    std::string path;   // the field that could not be written, e.g. "budget.fraction"
    std::string reason; // "a non-finite number cannot be written as JSON"
};
using EncodeResult = Result<std::string, EncodeError>;

// Writes a snapshot as JSON, keys in declaration order, absent optionals left out.
// `indent` < 0 gives the compact form. Never throws.
EncodeResult encodeWidgetData(const WidgetData& data, int indent = 2);

} // namespace tirelo
