// Cutting a plan into jobs for several agents of a CI server: the batch
// simulated on K agents by the engine's rules, each agent's run cut where it
// must wait for another agent's output. Knows nothing of a CI engine's file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "plan/build_plan.h"

namespace lumbrel {

struct AgentJobsOptions {
    int agents = 1;                  // K agents
    int lanes = 1;                   // N builders at once on each agent
    double jobOverheadSeconds = 60;  // an agent's start and its artifact transfer, per job
    // Per plan position: the build's seconds from an earlier run; nullopt: not known (all unknown: equal
    // times).
    std::vector<std::optional<double>> durations;
    // Per plan position: its output lies outside the checkout (it and the projects that use it stay in one
    // job).
    std::vector<bool> outputOutside;
    // The most jobs one job may need directly (GitLab: 50); 0: no limit. Jobs are merged rather than exceed
    // it.
    size_t mostNeeds = 0;
};

struct AgentJob {
    int agent = 0;                 // the agent it was simulated on, from 0
    std::vector<size_t> projects;  // plan positions, in the order they start in the simulation
    std::vector<size_t>
        needs;  // jobs (indices into AgentJobs::jobs) whose outputs it uses: direct needs only, sorted
    double startSeconds = 0;  // in the simulation on K agents: when the agent took it
    double endSeconds = 0;    // and when its last build ended
};

struct AgentJobs {
    std::vector<AgentJob> jobs;   // every job after the jobs it needs
    double simulatedSeconds = 0;  // the simulated length on K agents, overheads included
    double oneAgentSeconds = 0;   // one agent with the same lanes, one overhead
    double lowerBoundSeconds =
        0;  // max(longest chain of builds + one overhead per job along it, work / (K x N))
    size_t longestJobChain = 0;  // jobs along the longest chain of needs
    std::vector<size_t>
        keptTogether;        // plan positions kept in one job because of an output outside the checkout
    double workSeconds = 0;  // every build's seconds added up
};

// A build of unknown length, when no build of the plan has a known one.
inline constexpr double kUnknownBuildSeconds = 30;

AgentJobs PlanAgentJobs(const BuildPlan& plan, const AgentJobsOptions& options);

}  // namespace lumbrel
