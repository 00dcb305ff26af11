#pragma once

// The process's one Pango font map and context, shared by the text measurer and the renderer.
//
// Pango's font maps, fonts and layouts are not safe for concurrent use. Rather than give each
// thread its own font map (each would load the fonts again, tens of milliseconds per thread),
// every call that shapes, draws or frees a layout holds SharedPango::mutex(); shaping a
// widget's texts takes well under a millisecond, so threads seldom wait.

#include <mutex>
#include <optional>

#include <pango/pangocairo.h>

#include "toolkit/text_measurer.h"

namespace tirelo {

class SharedPango {
  public:
    // The shared engine, built on first use. Throws std::runtime_error when a font file is missing
    // (then again on every later call).
    static SharedPango& instance();

    std::mutex& mutex() { return mutex_; }

    // A new layout of `styledText`: wrapped at a finite `width`, cut with an ellipsis after
    // `maxLines` lines, one line with its line breaks as spaces when maxLines is 1.
    // Callers hold mutex() and own the layout's reference.
    struct CreatedLayout {
        PangoLayout* layout;
        // Cut between paragraphs: the "…" is part of the layout's text, so Pango does not
        // report the layout as ellipsized.
        bool cutBetweenParagraphs = false;
    };
    CreatedLayout createLayout(const StyledText& styledText, std::optional<double> width,
                               std::optional<int> maxLines) const;

    SharedPango(const SharedPango&) = delete;
    SharedPango& operator=(const SharedPango&) = delete;

  private:
    SharedPango();

    CreatedLayout layOut(const StyledText& styledText, std::optional<double> width,
                         std::optional<int> maxLines) const;

    std::mutex mutex_;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
};

} // namespace tirelo
