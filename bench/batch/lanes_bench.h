// The batch bench's parts (c) and (d): builders at once on synthetic trees.
#pragma once

#include <string>

namespace lumbrel {

// Builds the tree with 1, 2, 4 and 8 lanes and prints the speed-ups and the
// program's processor time with 4 lanes, beside its floor (as many bare
// starts of the builder, 4 at a time); then the tree whose builds share
// files, with 1 and 4 lanes, beside the simulated best for it.
void MeasureLanes(const std::wstring& builder);

}  // namespace lumbrel
