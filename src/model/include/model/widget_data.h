#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirelo {

// The accent colour of the built-in sample snapshot.
inline constexpr std::string_view sampleAccentHex = "#5B5BF5";

// The snapshot that the host application writes as widget.json. Every text is display-ready
// and shown verbatim; fields are in declaration order, which is also the order of reading,
// writing and comparing.
struct WidgetData {
    struct Budget {
        std::string headline;
        std::string detail;
        double fraction = 0;
        std::optional<double> pace;
        bool isOver = false;

        friend bool operator==(const Budget&, const Budget&);
    };

    struct Line {
        std::string id;
        std::string merchant;
        std::string when;
        std::string amount;
        bool isIncome = false;

        friend bool operator==(const Line&, const Line&);
    };

    std::optional<std::string> language;
    double generatedAt = 0;
    std::string accentHex;
    bool hasData = false;
    std::string available;
    bool isNegative = false;
    std::string horizon;
    std::string perDay;
    std::string upcomingTotal;
    std::string upcomingCaption;
    std::vector<Line> upcoming;
    std::optional<Budget> budget;

    // Texts compare as canonically equivalent Unicode; floats numerically (0.0 == -0.0,
    // NaN equals nothing).
    friend bool operator==(const WidgetData&, const WidgetData&);

    // The built-in sample shown by placeholders and by snapshots when no file could be read.
    static const WidgetData& sample();
};

// True when the two UTF-8 texts are canonically equivalent (byte-equal texts take a fast path).
bool canonicallyEqual(const std::string& a, const std::string& b);

} // namespace tirelo
