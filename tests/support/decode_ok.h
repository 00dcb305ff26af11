#pragma once

#include <string>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "model/widget_data_json.h"

namespace tirelo::testing {

// The record `json` decodes to; fails the test, saying where and why, when it is rejected.
inline WidgetData decodeOk(const std::string& json) {
    auto result = decodeWidgetData(json);
    if (const auto* error = std::get_if<DecodeError>(&result)) {
        ADD_FAILURE() << "rejected at " << error->path << ": " << error->reason << "\n" << json;
        return {};
    }
    return std::get<WidgetData>(std::move(result));
}

} // namespace tirelo::testing
