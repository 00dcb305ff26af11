#pragma once

#include "base/result.h"
#include "toolkit/text_measurer.h"

namespace tirelo {

// The production measurer: HarfBuzz shaping with the fonts' own OpenType metrics, faces opened
// from their files (Inter below 20 points, Inter Display from 20 points, fallback faces by
// coverage behind them), ICU for bidi, line and grapheme breaks. No hinting, unrounded glyph
// positions, points as units. One shared instance per process; thread-safe. A text whose font
// file cannot be read is measured as nothing, with its failure (TextBox::failure); ask
// fontsAvailable() before the first text to say so once, with the packages to install.
const TextMeasurer& textMeasurer();

// Checks that Inter's files (each weight, text and display cuts) can be read: each is opened and
// let go, and opened again when a text first needs it. Fails, when one is missing, with a reason
// that names it and the packages to install, and when one is cut short, with the package to
// reinstall; no text can be measured or drawn then.
Status fontsAvailable();

// Fails with "the font file F changed" when the file of a face opened or checked so far is no
// longer the one it was (its device, inode, size or modification time differ, or it is gone):
// the process's glyphs and caches of that face are stale, and only a process that opens the
// fonts anew draws it right. A stat() per face: cheap enough to ask before every drawing.
Status fontFilesUnchanged();

// The path of the font file whose bytes, as a face holds them, include `address`; null for an
// address of no face. Safe in a signal handler: a file cut short after it was opened faults
// (SIGBUS) where its pages are gone, and a handler names the file with this.
const char* fontFileAt(const void* address);

} // namespace tirelo
