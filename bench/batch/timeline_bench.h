// The batch bench's part (e): what the files kept up to date while a batch
// runs (the timeline page beside the record and its copy beside /log, the
// trace, the build-state notes, each written again at most once a second)
// cost the program in a real batch of 350 short builds.
#pragma once

#include <string>

namespace lumbrel {

// Builds the tree with 4 lanes, as LumbrelBatch runs it with /log and
// /trace, and the same batch with its record alone, by turns; prints the
// program's processor time in each against its wall time, and the
// difference, the files' cost, as a share of the wall time (target: at most
// 1 %); beside it, one rewrite of the last page and trace against the second
// between two rewrites.
void MeasureTimeline(const std::wstring& builder);

}  // namespace lumbrel
