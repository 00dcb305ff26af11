#pragma once

// The inputs the benchmarks share: the sample folder a request reads, and large snapshots made
// on the spot.

#include <cstddef>
#include <string>

#include "model/widget_data.h"
#include "timeline/data_files.h"

namespace tirelo::bench {

// The peers' sample folder (widget.json and the mascot) when it exists beside the project;
// otherwise a temporary folder holding the built-in sample's snapshot, without mascot.
const DataFolder& sampleFolder();

// The snapshot file of sampleFolder(), as read from disk.
const std::string& sampleSnapshotText();

// The sample snapshot with `lines` upcoming lines of varied, accented texts.
WidgetData snapshotWithLines(std::size_t lines);

// snapshotWithLines(10000) written as compact JSON, as the host application writes it: about 1 MB.
const std::string& largeSnapshotText();

} // namespace tirelo::bench
