#pragma once

// A font file mapped into memory so that only the pages read from it become resident.

#include <filesystem>

#include <hb.h>

namespace tirelo {

// The whole file as a blob, or null when it cannot be read.
//
// Faults on a file mapping normally bring in the 64 KiB around the page asked for. Fonts are
// read in scattered places (a glyph's outline, its metrics, the subroutines it calls), so a big
// face would become resident 64 KiB at a time for every few bytes read. Where the kernel allows
// it (asynchronous write-protect tracking of userfaultfd, Linux 6.7 and later), the mapping is
// registered for that tracking, which makes each fault bring in its own page only; nothing is
// ever written to the mapping, so the tracking itself has nothing to do. Elsewhere the file is
// mapped as usual.
hb_blob_t* mapFontFile(const std::filesystem::path& path);

} // namespace tirelo
