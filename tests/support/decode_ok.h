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
    if (!result) {
        const auto& error = result.error();
        ADD_FAILURE() << "rejected at " << error.path << ": " << error.reason << "\n" << json;
        return {};
    }
    return std::move(result).value();
}

} // namespace tirelo::testing
