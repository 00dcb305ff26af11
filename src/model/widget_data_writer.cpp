/*
 * Turns a WidgetData into JSON text, or into an EncodeError that carries the path of the member at
 * fault. encodeWidgetData starts from the root path; writeWidgetData fills one ObjectWriter and
 * calls writeLine and writeBudget for the nested records, each with its own path. The first text
 * or number that JSON cannot carry throws Unwritable, which drops the partly built tree and
 * becomes the returned error.
 */
#include <cmath>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_path.h"
#include "model/widget_data_json.h"
#include "utf8_text.h"

namespace tirelo {
namespace {

using Json = nlohmann::ordered_json;

// A value that JSON cannot carry faithfully ends the writing; it travels up as this exception
// to encodeWidgetData.
struct Unwritable {
    EncodeError error;
};

// Builds the JSON object of one record, members in the order they are added.
class ObjectWriter {
  public:
    explicit ObjectWriter(const JsonPath& path) : path_(path), object_(Json::object()) {}

    void text(std::string_view key, const std::string& value) {
        if (!isValidUtf8(value)) {
            throw Unwritable{{Code::malformed, path_.member(key).text(),
                              "a text that is not valid UTF-8 cannot be written as JSON"}};
        }
        object_[std::string(key)] = value;
    }

    void number(std::string_view key, double value) {
        // JSON has no notation for NaN or infinity, and the library would write null in their
        // place without an error.
        if (!std::isfinite(value)) {
            throw Unwritable{{Code::malformed, path_.member(key).text(),
                              "a non-finite number cannot be written as JSON"}};
        }
        object_[std::string(key)] = value;
    }

    void boolean(std::string_view key, bool value) { object_[std::string(key)] = value; }
    void value(std::string_view key, Json value) { object_[std::string(key)] = std::move(value); }

    // Moves the object out, so this is the last call to make on a writer.
    Json take() { return std::move(object_); }

  private:
    // Held by reference, so the path must outlive the writer. The temporaries passed to writeLine
    // and writeBudget last until those calls return.
    const JsonPath& path_;
    Json object_;
};

Json writeLine(const WidgetData::Line& line, const JsonPath& path) {
    ObjectWriter object(path);
    object.text("id", line.id);
    object.text("merchant", line.merchant);
    object.text("when", line.when);
    object.text("amount", line.amount);
    object.boolean("isIncome", line.isIncome);
    return object.take();
}

Json writeBudget(const WidgetData::Budget& budget, const JsonPath& path) {
    ObjectWriter object(path);
    object.text("headline", budget.headline);
    object.text("detail", budget.detail);
    object.number("fraction", budget.fraction);
    // An absent pace leaves the member out rather than writing null; a pace of 0 is still written.
    if (budget.pace) {
        object.number("pace", *budget.pace);
    }
    object.boolean("isOver", budget.isOver);
    return object.take();
}

Json writeWidgetData(const WidgetData& data, const JsonPath& path) {
    ObjectWriter object(path);
    if (data.language) {
        object.text("language", *data.language);
    }
    object.number("generatedAt", data.generatedAt);
    object.text("accentHex", data.accentHex);
    object.boolean("hasData", data.hasData);
    object.text("available", data.available);
    object.boolean("isNegative", data.isNegative);
    object.text("horizon", data.horizon);
    object.text("perDay", data.perDay);
    object.text("upcomingTotal", data.upcomingTotal);
    object.text("upcomingCaption", data.upcomingCaption);

    const JsonPath upcomingPath = path.member("upcoming");
    // Made an array from the start, so that having no lines gives [] rather than null.
    Json upcoming = Json::array();
    for (std::size_t i = 0; i < data.upcoming.size(); ++i) {
        upcoming.push_back(writeLine(data.upcoming[i], upcomingPath.element(i)));
    }
    object.value("upcoming", std::move(upcoming));

    if (data.budget) {
        object.value("budget", writeBudget(*data.budget, path.member("budget")));
    }
    return object.take();
}

} // namespace

// A negative indent puts everything on one line; 0 gives line breaks without indentation, and 2
// indents each level by two spaces.
EncodeResult encodeWidgetData(const WidgetData& data, int indent) {
    const JsonPath root = JsonPath::root();
    try {
        // Every text was checked above, so dump() has no invalid UTF-8 to complain about.
        return writeWidgetData(data, root).dump(indent < 0 ? -1 : indent);
    } catch (Unwritable& unwritable) {
        return std::move(unwritable.error);
    } catch (const nlohmann::json::exception& error) {
        return EncodeError{Code::malformed, root.text(), error.what()};
    }
}

} // namespace tirelo
