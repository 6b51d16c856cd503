// The batch bench's part (c): builders at once on a synthetic tree.
#pragma once

#include <string>

namespace lumbrel {

// Builds the tree with 1, 2, 4 and 8 lanes and prints the speed-ups and the
// program's processor time with 4 lanes.
void MeasureLanes(const std::wstring& builder);

}  // namespace lumbrel
