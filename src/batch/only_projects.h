// A batch of some of the plan's projects (/only), the rest built by other jobs
// on other agents: the whole tree's graph was read, so what a chosen project
// uses of the others is known, and is an output that must already be there.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_engine.h"

namespace lumbrel {

// The chosen projects (chosen[position] of the whole batch), in the batch's
// order, their positions renumbered: a dependency on a project that is not
// chosen becomes that project's output in outputsFromOtherJobs; controls are
// kept as far as they lie among the chosen, and library references whole,
// their producers that are not chosen in producersInOtherJobs.
std::vector<BatchProject> OnlyProjects(const std::vector<BatchProject>& all, const std::vector<bool>& chosen);

// An output of another job that chosen projects refer to by type library, and
// those projects (positions in OnlyProjects' batch): what /register registers.
struct OutputToRegister {
    std::wstring output;
    std::vector<size_t> users;
};
// In the order of the outputs' paths, each once.
std::vector<OutputToRegister> OutputsToRegister(const std::vector<BatchProject>& all,
                                                const std::vector<bool>& chosen);

}  // namespace lumbrel
