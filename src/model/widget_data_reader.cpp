/*
 * Turns JSON text into a WidgetData, or into the first fault met and its place. The text is
 * checked for size, parsed whole into a tape of tokens, and only then read: a Record finds one
 * object's members in a single pass, then hands out typed fields on request. Size and syntax
 * faults are returned directly, while a fault in the tape is thrown as a Rejection and turned into
 * a DecodeError further up. Records refer to the tape, the path and the key table without copying
 * them, so all three must outlive the record.
 */
#include <array>
#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_path.h"
#include "json_tape.h"
#include "model/widget_data_json.h"

namespace tirelo {
namespace {

// Each record's keys, in field order; a JSON key names a field only when it equals one of
// these texts exactly, case included.
enum class WidgetDataKey {
    language,
    generatedAt,
    accentHex,
    hasData,
    available,
    isNegative,
    horizon,
    perDay,
    upcomingTotal,
    upcomingCaption,
    upcoming,
    budget,
};
// An enumerator's value is the index of its name here and of its slot in Record, so both lists
// must change together: budget is 11 and names the twelfth text. Swapping two names would still
// compile.
constexpr std::array<std::string_view, 12> widgetDataKeys{
    "language", "generatedAt", "accentHex",     "hasData",         "available", "isNegative",
    "horizon",  "perDay",      "upcomingTotal", "upcomingCaption", "upcoming",  "budget",
};

enum class BudgetKey { headline, detail, fraction, pace, isOver };
constexpr std::array<std::string_view, 5> budgetKeys{
    "headline", "detail", "fraction", "pace", "isOver",
};

enum class LineKey { id, merchant, when, amount, isIncome };
constexpr std::array<std::string_view, 5> lineKeys{"id", "merchant", "when", "amount", "isIncome"};

// Members whose key names no field of any record are dropped while parsing: their values are
// ignored anyway, and skipping them keeps hostile padding cheap.
bool namesAnyField(std::string_view key) {
    // The parser asks without saying which record a key lies in, so a top-level "pace" stays on
    // the tape and is passed over later by Record. The keys of a new record must be added here
    // too, or its members would be dropped and its required ones reported as missing.
    for (const auto& keys : {std::span<const std::string_view>(widgetDataKeys),
                             std::span<const std::string_view>(budgetKeys),
                             std::span<const std::string_view>(lineKeys)}) {
        for (const std::string_view name : keys) {
            if (key == name) {
                return true;
            }
        }
    }
    return false;
}

// The first fault ends the reading: it travels up as this exception to decodeWidgetData.
struct Rejection {
    DecodeError error;
};

// The path is spelled out before the throw, while the links it points to are still on the stack;
// the error then owns its texts and survives the unwinding.
[[noreturn]] void fail(DecodeErrorCode code, const JsonPath& path, std::string reason) {
    throw Rejection{{code, path.text(), std::move(reason)}};
}

std::string found(const Token& token) {
    switch (token.kind) {
    case TokenKind::null:
        return "found null";
    case TokenKind::boolean:
        return "found a boolean";
    case TokenKind::number:
        return "found a number";
    case TokenKind::string:
        return "found a string";
    case TokenKind::object:
        return "found an object";
    case TokenKind::array:
        return "found an array";
    case TokenKind::key:
        break;
    }
    return "found a key";
}

// One JSON object read as a record with the keys `names`. The members are located in one pass
// (a key given twice keeps its last value); the fields are then read in whatever order the
// caller asks, which is declaration order.
template <typename Key, std::size_t N> class Record {
  public:
    Record(const JsonTape& tape, std::size_t at, const JsonPath& path,
           const std::array<std::string_view, N>& names)
        : tape_(tape), path_(path), names_(names) {
        const Token& object = tape.tokens[at];
        if (object.kind != TokenKind::object) {
            fail(DecodeErrorCode::notAnObject, path, "expected an object, " + found(object));
        }
        // Keys and values alternate, and after() jumps a whole value, nested containers included.
        // For {"headline":"a","pace":1} at 0, the object ends at 5: the key at 1 puts 2 in slot 0,
        // the key at 3 puts 4 in slot 3, and the next member would be 5, which stops the loop.
        for (std::size_t member = at + 1; member < object.end; member = tape.after(member + 1)) {
            const std::string_view key = tape.text(tape.tokens[member]);
            for (std::size_t field = 0; field < N; ++field) {
                if (key == names[field]) {
                    // A repeated key overwrites the earlier position, so the earlier value's type
                    // is never looked at. Position 0 is the document's own value and cannot be a
                    // member's, which frees it to mean absent.
                    values_[field] = member + 1;
                    break;
                }
            }
        }
    }

    // The new path links to the caller's path, not to this record, and must not outlive it.
    JsonPath pathOf(Key key) const { return path_.member(names_[index(key)]); }

    std::string text(Key key) {
        return std::string(tape_.text(required(key, TokenKind::string, "a string")));
    }
    double number(Key key) { return required(key, TokenKind::number, "a number").number; }
    bool boolean(Key key) { return required(key, TokenKind::boolean, "a boolean").boolean; }

    std::optional<std::string> optionalText(Key key) {
        if (const Token* token = optional(key, TokenKind::string, "a string")) {
            return std::string(tape_.text(*token));
        }
        return std::nullopt;
    }

    std::optional<double> optionalNumber(Key key) {
        if (const Token* token = optional(key, TokenKind::number, "a number")) {
            return token->number;
        }
        return std::nullopt;
    }

    // Position of a required array value.
    std::size_t array(Key key) { return position(required(key, TokenKind::array, "an array")); }

    // Position of an optional nested record, or nothing when absent or null.
    std::optional<std::size_t> optionalRecord(Key key) {
        const std::size_t at = values_[index(key)];
        if (at == 0 || tape_.tokens[at].kind == TokenKind::null) {
            return std::nullopt;
        }
        // Reported as notAnObject, not wrongType, to match what the constructor says of a required
        // record; only the wording differs, since null is allowed here.
        if (tape_.tokens[at].kind != TokenKind::object) {
            fail(DecodeErrorCode::notAnObject, pathOf(key),
                 "expected an object or null, " + found(tape_.tokens[at]));
        }
        return at;
    }

  private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }

    std::size_t position(const Token& token) const {
        // Works only for a reference into the tape's own token vector, which is what required()
        // returns; a copied token would give a meaningless distance.
        return static_cast<std::size_t>(&token - tape_.tokens.data());
    }

    const Token& required(Key key, TokenKind kind, const char* expected) {
        const std::size_t at = values_[index(key)];
        if (at == 0) {
            fail(DecodeErrorCode::missingKey, pathOf(key), "missing required key");
        }
        const Token& token = tape_.tokens[at];
        // Tested before the general kind check, so that null gets its own code instead of
        // wrongType.
        if (token.kind == TokenKind::null) {
            fail(DecodeErrorCode::nullValue, pathOf(key),
                 std::string("expected ") + expected + ", found null");
        }
        if (token.kind != kind) {
            fail(DecodeErrorCode::wrongType, pathOf(key),
                 std::string("expected ") + expected + ", " + found(token));
        }
        return token;
    }

    // Absent and null come back alike as nullptr, but a value of another type still rejects the
    // snapshot instead of counting as absent.
    const Token* optional(Key key, TokenKind kind, const char* expected) {
        const std::size_t at = values_[index(key)];
        if (at == 0 || tape_.tokens[at].kind == TokenKind::null) {
            return nullptr;
        }
        const Token& token = tape_.tokens[at];
        if (token.kind != kind) {
            fail(DecodeErrorCode::wrongType, pathOf(key),
                 std::string("expected ") + expected + " or null, " + found(token));
        }
        return &token;
    }

    const JsonTape& tape_;
    const JsonPath& path_;
    const std::array<std::string_view, N>& names_;
    std::array<std::size_t, N> values_{}; // value position per field; 0 when absent
};

// The order of these reads decides which fault is reported, whatever the order in the JSON: a line
// with no id and a numeric amount is rejected for the id.
WidgetData::Line readLine(const JsonTape& tape, std::size_t at, const JsonPath& path) {
    Record<LineKey, lineKeys.size()> record(tape, at, path, lineKeys);
    WidgetData::Line line;
    line.id = record.text(LineKey::id);
    line.merchant = record.text(LineKey::merchant);
    line.when = record.text(LineKey::when);
    line.amount = record.text(LineKey::amount);
    line.isIncome = record.boolean(LineKey::isIncome);
    return line;
}

std::vector<WidgetData::Line> readLines(const JsonTape& tape, std::size_t at,
                                        const JsonPath& path) {
    const std::size_t end = tape.tokens[at].end;
    // Counting first costs a second walk over the elements but lets the vector be allocated once.
    std::size_t count = 0;
    for (std::size_t element = at + 1; element < end; element = tape.after(element)) {
        ++count;
    }
    std::vector<WidgetData::Line> lines;
    lines.reserve(count);
    for (std::size_t element = at + 1; element < end; element = tape.after(element)) {
        // lines.size() is read before the push, so it is the index of the current element: 0 for
        // the first. The temporary path lives until readLine has returned, as the record inside it
        // needs. An element that is not an object is rejected there under a path such as
        // "upcoming[2]".
        lines.push_back(readLine(tape, element, path.element(lines.size())));
    }
    return lines;
}

WidgetData::Budget readBudget(const JsonTape& tape, std::size_t at, const JsonPath& path) {
    Record<BudgetKey, budgetKeys.size()> record(tape, at, path, budgetKeys);
    WidgetData::Budget budget;
    budget.headline = record.text(BudgetKey::headline);
    budget.detail = record.text(BudgetKey::detail);
    budget.fraction = record.number(BudgetKey::fraction);
    budget.pace = record.optionalNumber(BudgetKey::pace);
    budget.isOver = record.boolean(BudgetKey::isOver);
    return budget;
}

// Only language and budget may be absent or null at this level. Texts are copied out of the tape,
// so the result stays valid after the tape is gone.
WidgetData readWidgetData(const JsonTape& tape, std::size_t at, const JsonPath& path) {
    using Key = WidgetDataKey;
    Record<Key, widgetDataKeys.size()> record(tape, at, path, widgetDataKeys);
    WidgetData data;
    data.language = record.optionalText(Key::language);
    data.generatedAt = record.number(Key::generatedAt);
    data.accentHex = record.text(Key::accentHex);
    data.hasData = record.boolean(Key::hasData);
    data.available = record.text(Key::available);
    data.isNegative = record.boolean(Key::isNegative);
    data.horizon = record.text(Key::horizon);
    data.perDay = record.text(Key::perDay);
    data.upcomingTotal = record.text(Key::upcomingTotal);
    data.upcomingCaption = record.text(Key::upcomingCaption);
    // The key is required, but an empty array is accepted and gives no lines.
    data.upcoming = readLines(tape, record.array(Key::upcoming), record.pathOf(Key::upcoming));
    if (const auto budget = record.optionalRecord(Key::budget)) {
        data.budget = readBudget(tape, *budget, record.pathOf(Key::budget));
    }
    return data;
}

} // namespace

const char* describe(DecodeErrorCode code) {
    switch (code) {
    case DecodeErrorCode::invalidJson:
        return "the input is not one well-formed UTF-8 JSON value";
    case DecodeErrorCode::notAnObject:
        return "a record's value is not a JSON object";
    case DecodeErrorCode::missingKey:
        return "a required key is missing";
    case DecodeErrorCode::nullValue:
        return "a required key holds null";
    case DecodeErrorCode::wrongType:
        return "a value has another JSON type than its field";
    case DecodeErrorCode::tooLarge:
        return "the input is larger than a snapshot may be";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "unknown decode error";
}

static DecodeResult decodeWithinLimits(std::string_view text) {
    const JsonPath root = JsonPath::root();
    // Checked before parsing, so an oversized input costs no tape. Exactly 16777216 bytes still
    // pass; the shift by 20 turns that limit into the 16 of the message.
    if (text.size() > maxSnapshotBytes) {
        return DecodeError{DecodeErrorCode::tooLarge, root.text(),
                           "the input is larger than " + std::to_string(maxSnapshotBytes >> 20) +
                               " MiB"};
    }
    // The deepest value read is a field of a line: root, upcoming, line, then only its kind.
    constexpr std::size_t keptDepth = 3;
    auto parsed = parseJsonTape(text, namesAnyField, keptDepth);
    if (auto* reason = std::get_if<std::string>(&parsed)) {
        return DecodeError{DecodeErrorCode::invalidJson, root.text(), std::move(*reason)};
    }
    const auto& tape = std::get<JsonTape>(parsed);
    try {
        // Token 0 is the document's outermost value. If it is an array or a scalar, the Record for
        // the root rejects it as notAnObject at "(root)".
        return readWidgetData(tape, 0, root);
    } catch (Rejection& rejection) {
        // Caught by non-const reference so that the error's texts can be moved out instead of
        // copied.
        return std::move(rejection.error);
    }
}

DecodeResult decodeWidgetData(std::string_view text) {
    // Running out of memory on a large input is one more reason to reject it, never a throw.
    try {
        // The handler sits outside this call, so unwinding has already released the tape and the
        // half-read data when the error is built.
        return decodeWithinLimits(text);
    } catch (const std::bad_alloc&) {
        return DecodeError{DecodeErrorCode::tooLarge, JsonPath::root().text(),
                           "not enough memory to read the input"};
    }
}

// Viewing the bytes as char is allowed by the aliasing rules and copies nothing; both overloads
// therefore share the same limits and faults.
DecodeResult decodeWidgetData(std::span<const std::byte> bytes) {
    return decodeWidgetData(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace tirelo
