/*
 * Measures text by counting characters, so that a layout test can work out each expected size by
 * hand. A call is recorded first, then the string becomes a list of lines held as character
 * ranges, and the line limit and the width decide what is shown. A mutex guards the record, which
 * is mutable because measure() is const. A test reads it with calls(), which returns a copy, and
 * empties it with clearCalls() between steps.
 */
#pragma once

// A text measurer with round numbers for the layout engine's own tests: every character is
// 0.6 × size wide, a line is 1.2 × size tall, lines break at spaces (a word wider than the line
// breaks between characters), and a cut line ends with "…" (one character wide).

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "toolkit/text_measurer.h"

namespace tirelo::testing {

class FakeTextMeasurer : public TextMeasurer {
  public:
    static constexpr double advance = 0.6;    // × font size, every character
    static constexpr double lineFactor = 1.2; // × font size
    static constexpr double ascender = 0.96;  // × font size

    // Every call to measure(), in order: the string, the font size, the width and line limit.
    struct Call {
        std::string string;
        double fontSize;
        std::optional<double> width;
        std::optional<int> maxLines;
        friend bool operator==(const Call&, const Call&) = default;
    };

    TextBox measure(const StyledText& styledText, std::optional<double> width,
                    std::optional<int> maxLines) const override {
        {
            std::lock_guard lock(mutex_);
            // The string is copied, so the record stays valid after the caller's text is gone. The
            // lock covers only this step, as the rest works on local values.
            calls_.push_back(
                {std::string(styledText.string), styledText.fontSize, width, maxLines});
        }
        const std::string source(styledText.string);
        std::vector<std::size_t> starts; // byte offset of each character, then the end
        for (std::size_t i = 0; i < source.size(); ++i) {
            // In UTF-8 the bytes after the first of a character have 10 as their top bits. For
            // "é€" the starts are 0 and 2, and the end added below is 5, so the count is two
            // characters.
            if ((static_cast<unsigned char>(source[i]) & 0xC0) != 0x80)
                starts.push_back(i);
        }
        const std::size_t count = starts.size();
        starts.push_back(source.size());
        auto at = [&](std::size_t index) { return source[starts[index]]; };

        const double charWidth = advance * styledText.fontSize;
        // An infinite width counts as no width: lines then end only at line breaks.
        const bool wraps = width && std::isfinite(*width);
        // With a limit of one line the text is neither split at line breaks nor wrapped, but kept
        // whole and cut by its width further down.
        const bool oneParagraph = maxLines && *maxLines <= 1;
        // A limit of zero or less is raised to one, so at least one line is shown.
        const std::size_t limit = maxLines ? static_cast<std::size_t>(std::max(1, *maxLines))
                                           : static_cast<std::size_t>(-1);

        // Lines as [begin, end) character ranges.
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        std::size_t paragraphStart = 0;
        // Runs one step past the last character to close the last paragraph. An empty string thus
        // gives one empty line, and the list is never empty.
        for (std::size_t i = 0; i <= count; ++i) {
            if (i < count && (oneParagraph || at(i) != '\n'))
                continue;
            if (oneParagraph || !wraps) {
                lines.emplace_back(paragraphStart, i);
            } else {
                wrap(paragraphStart, i, *width / charWidth, at, lines);
            }
            paragraphStart = i + 1;
        }

        TextBox box;
        std::size_t shown = std::min(lines.size(), limit);
        box.truncated = lines.size() > shown;
        double widest = 0;
        for (std::size_t l = 0; l < shown; ++l) {
            double lineWidth = static_cast<double>(lines[l].second - lines[l].first) * charWidth;
            // The small allowance keeps a line that fits exactly from counting as too wide through
            // rounding.
            if (wraps && lineWidth > *width + 1e-9)
                box.truncated = true;
            widest = std::max(widest, lineWidth);
        }
        box.shown = source;
        if (box.truncated) {
            // There is a last line to cut, since the list and the limit are both at least one.
            auto [begin, end] = lines[shown - 1];
            std::size_t keep = end - begin;
            // Leaves room for the "…". At size 10 a character is 6 wide, so "Hello world" on one
            // line of width 30 keeps four characters and shows "Hell…", exactly 30 wide. Without a
            // width nothing is dropped and the "…" is simply added.
            while (keep > 0 && wraps && static_cast<double>(keep + 1) * charWidth > *width + 1e-9)
                --keep;
            box.shown = source.substr(0, starts[begin + keep]) + "…";
            // Counted again, because the last line has a new width and may have been the widest.
            widest = 0;
            for (std::size_t l = 0; l + 1 < shown; ++l) {
                widest = std::max(widest, static_cast<double>(lines[l].second - lines[l].first) *
                                              charWidth);
            }
            widest = std::max(widest, static_cast<double>(keep + 1) * charWidth);
        }
        box.lineCount = static_cast<int>(shown);
        box.size = {widest, static_cast<double>(shown) * lineHeight(styledText)};
        box.baseline = ascender * styledText.fontSize;
        return box;
    }

    double lineHeight(const StyledText& styledText) const override {
        return lineFactor * styledText.fontSize;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() const {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  private:
    // Greedy wrapping of the characters [begin, end) at `columns` characters per line.
    template <class At>
    static void wrap(std::size_t begin, std::size_t end, double columns, At at,
                     std::vector<std::pair<std::size_t, std::size_t>>& lines) {
        // At least one character goes on each line, or the loop below would never move on. The
        // allowance saves a column lost to rounding, as when 30 / 6 comes out just below 5.
        const auto maxChars = static_cast<std::size_t>(std::max(1.0, std::floor(columns + 1e-9)));
        if (begin == end) {
            lines.emplace_back(begin, end);
            return;
        }
        std::size_t i = begin;
        while (i < end) {
            // Takes words while the line still fits, counting the spaces between them. With five
            // columns "ab cd ef" gives [0, 5) for "ab cd" and then [6, 8) for "ef".
            std::size_t lineStart = i;
            std::size_t lineEnd = i;
            std::size_t j = i;
            while (true) {
                std::size_t wordStart = j;
                while (wordStart < end && at(wordStart) == ' ')
                    ++wordStart;
                if (wordStart >= end)
                    break;
                std::size_t wordEnd = wordStart;
                while (wordEnd < end && at(wordEnd) != ' ')
                    ++wordEnd;
                if (wordEnd - lineStart <= maxChars) {
                    lineEnd = wordEnd;
                    j = wordEnd;
                    continue;
                }
                // Not even the first word fits, so it is broken at the column limit and its rest
                // starts the next line.
                if (lineEnd == lineStart)
                    lineEnd = std::min(wordEnd, lineStart + maxChars);
                break;
            }
            // A paragraph of spaces alone becomes one line, however many there are.
            if (lineEnd == lineStart)
                lineEnd = end; // only spaces left
            lines.emplace_back(lineStart, lineEnd);
            i = lineEnd;
            // Spaces at a break belong to neither line, and trailing ones add no empty line.
            while (i < end && at(i) == ' ')
                ++i;
        }
    }

    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

} // namespace tirelo::testing
