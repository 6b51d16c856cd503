// The graph over the selected projects and its stable topological order.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "plan/project_file.h"

namespace lumbrel {

// For each project (by list index), the list indices of the selected projects it
// depends on, ascending, itself never among them. A reference that no selected
// project produces is outside the batch and adds nothing.
using DependencyGraph = std::vector<std::vector<size_t>>;

// Which selected projects produce what a reference names: the one matching the
// graph is made of, so whatever compares a reference with its producer finds
// the producer the order waits on.
class ReferenceResolver {
public:
    ReferenceResolver(const std::vector<std::wstring>& fullPaths, const std::vector<ProjectFile>& files);
    // List indices, in the order found; may repeat, may hold the referring project itself.
    // A reference to the file the referrer itself produces (by its path, or by its
    // name where the path decides nothing) is to the referrer alone.
    std::vector<size_t> ProducersOf(size_t referrer, const ProjectReference& reference) const;

private:
    std::vector<std::wstring> ownOutput_;  // per project, its output's path folded; empty when none
    std::unordered_map<std::wstring, size_t> projectByPath_;
    std::unordered_map<std::wstring, std::vector<size_t>> byOutputPath_, byOutputName_;
};
DependencyGraph MakeDependencyGraph(const ReferenceResolver& resolver, const std::vector<ProjectFile>& files);

struct GraphOrder {
    std::vector<size_t> order;                // list indices in build order
    std::vector<std::vector<size_t>> cycles;  // list indices, each cycle ascending
};
// Dependencies first, else list order; the members of a cycle together, in list
// order, after everything the cycle depends on.
GraphOrder OrderByDependencies(const DependencyGraph& graph);

}  // namespace lumbrel
