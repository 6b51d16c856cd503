// The batch bench's part (e): what keeping a batch's timeline and writing its
// trace and its picture at the end add to a batch of 300 short builds.
#pragma once

#include <string>

namespace lumbrel {

// Builds the tree with 4 lanes once without the timeline and once with it
// (recorded as the programs record it, then written as a trace and a page),
// and prints the timeline's own cost against the batch's wall time (target:
// at most 1 %), beside the two runs' wall times.
void MeasureTimeline(const std::wstring& builder);

}  // namespace lumbrel
