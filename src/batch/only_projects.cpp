#include "batch/only_projects.h"

#include <algorithm>
#include <map>
#include <optional>

namespace lumbrel {

namespace {

// Position in the whole batch -> position among the chosen.
std::vector<std::optional<size_t>> Renumbered(const std::vector<bool>& chosen) {
    std::vector<std::optional<size_t>> renumbered(chosen.size());
    size_t next = 0;
    for (size_t position = 0; position < chosen.size(); ++position) {
        if (chosen[position]) renumbered[position] = next++;
    }
    return renumbered;
}

}  // namespace

std::vector<BatchProject> OnlyProjects(const std::vector<BatchProject>& all,
                                       const std::vector<bool>& chosen) {
    const std::vector<std::optional<size_t>> renumbered = Renumbered(chosen);
    const size_t kept = static_cast<size_t>(std::count_if(
        renumbered.begin(), renumbered.end(), [](const std::optional<size_t>& at) { return at.has_value(); }));
    // Position in the whole batch -> number among the producers other jobs build.
    std::map<size_t, size_t> inOtherJobs;
    std::vector<BatchProject> only;
    for (size_t position = 0; position < all.size() && position < chosen.size(); ++position) {
        if (!chosen[position]) continue;
        BatchProject project = all[position];
        project.dependencies.clear();
        for (size_t dependency : all[position].dependencies) {
            if (renumbered[dependency]) {
                project.dependencies.push_back(*renumbered[dependency]);
            } else if (!all[dependency].outputPath.empty()) {
                project.outputsFromOtherJobs.push_back(all[dependency].outputPath);
            }
        }
        project.controlsLoaded.clear();
        for (size_t control : all[position].controlsLoaded) {
            if (renumbered[control]) project.controlsLoaded.push_back(*renumbered[control]);
        }
        // A reference to another job's library is checked against the artifact
        // as one to this job's against its build: an artifact with another
        // LIBID or an older version than the reference names would be
        // compiled against as surely as a library built here.
        project.libraryReferences.clear();
        for (CheckedReference reference : all[position].libraryReferences) {
            std::vector<size_t> producers;
            for (size_t producer : reference.producers) {
                if (renumbered[producer]) {
                    producers.push_back(*renumbered[producer]);
                    continue;
                }
                if (all[producer].outputPath.empty()) continue;
                const size_t number = inOtherJobs.try_emplace(producer, inOtherJobs.size()).first->second;
                producers.push_back(kept + number);
                const bool known = std::any_of(
                    project.producersInOtherJobs.begin(), project.producersInOtherJobs.end(),
                    [&](const ProducerInOtherJob& other) { return other.number == number; });
                if (!known)
                    project.producersInOtherJobs.push_back(
                        {number, all[producer].outputPath, all[producer].fullPath});
            }
            if (producers.empty()) continue;
            reference.producers = std::move(producers);
            project.libraryReferences.push_back(std::move(reference));
        }
        only.push_back(std::move(project));
    }
    return only;
}

std::vector<OutputToRegister> OutputsToRegister(const std::vector<BatchProject>& all,
                                                const std::vector<bool>& chosen) {
    const std::vector<std::optional<size_t>> renumbered = Renumbered(chosen);
    std::map<std::wstring, std::vector<size_t>> users;
    for (size_t position = 0; position < all.size() && position < chosen.size(); ++position) {
        if (!chosen[position]) continue;
        for (const CheckedReference& reference : all[position].libraryReferences) {
            for (size_t producer : reference.producers) {
                if (renumbered[producer] || all[producer].outputPath.empty()) continue;
                std::vector<size_t>& of = users[all[producer].outputPath];
                if (of.empty() || of.back() != *renumbered[position]) of.push_back(*renumbered[position]);
            }
        }
    }
    std::vector<OutputToRegister> outputs;
    for (auto& [output, projects] : users) outputs.push_back({output, std::move(projects)});
    return outputs;
}

}  // namespace lumbrel
