// The graph over the selected projects and its stable topological order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plan/project_file.h"

namespace lumbrel {

// For each project (by list index), the list indices of the selected projects it
// depends on, ascending, itself never among them. A reference that no selected
// project produces is outside the batch and adds nothing.
using DependencyGraph = std::vector<std::vector<size_t>>;
DependencyGraph MakeDependencyGraph(const std::vector<std::wstring>& fullPaths,
                                    const std::vector<ProjectFile>& files);

struct GraphOrder {
    std::vector<size_t> order;                // list indices in build order
    std::vector<std::vector<size_t>> cycles;  // list indices, each cycle ascending
};
// Dependencies first, else list order; the members of a cycle together, in list
// order, after everything the cycle depends on.
GraphOrder OrderByDependencies(const DependencyGraph& graph);

}  // namespace lumbrel
