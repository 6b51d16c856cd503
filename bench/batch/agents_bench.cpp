#include "batch/agents_bench.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "plan/agent_jobs.h"
#include "plan/build_plan.h"
#include "support/bench_clock.h"
#include "support/project_web.h"
#include "support/temp_tree.h"

namespace lumbrel {
namespace {

using bench::WallSeconds;

// Build times like a real tree's, from a fixed sequence: 3 to 60 s, most of
// them short (a VB6 project of a few forms builds in seconds, a large one in
// a minute).
std::vector<std::optional<double>> RealLookingSeconds(size_t count) {
    std::vector<std::optional<double>> seconds;
    std::uint32_t state = 20270102u;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double share = static_cast<double>(state >> 8) / 16777216.0;
        seconds.push_back(3.0 + 57.0 * share * share);
    }
    return seconds;
}

// The tree of part (d): what its builds write as a real tree's do.
bench::ProjectWebShape SharingTreeShape(int projects) {
    bench::ProjectWebShape shape;
    shape.projects = projects;
    shape.withOutputs = false;
    shape.sharedFolderShare = 0.7;
    shape.commonItems = {
        {"Module", "Common\\mPublic.bas", 0.40},     {"Module", "Common\\modAPI.bas", 0.28},
        {"Module", "Common\\modRegistry.bas", 0.20}, {"Class", "Common\\CLog.cls", 0.15},
        {"Module", "Common\\modStrings.bas", 0.12},
    };
    return shape;
}

BuildPlan PlanOf(const bench::ProjectWeb& web) {
    PlanOptions options;
    options.dependencyOrder = true;
    options.lanes = 4;
    return MakeBuildPlan(web.projects, options);
}

AgentJobsOptions OptionsFor(const BuildPlan& plan, int agents) {
    AgentJobsOptions options;
    options.agents = agents;
    options.lanes = 4;
    options.jobOverheadSeconds = 60;
    options.durations = RealLookingSeconds(plan.projects.size());
    options.mostNeeds = 50;  // GitLab's limit
    return options;
}

}  // namespace

void MeasureAgentJobs() {
    {
        const test::TempTree scratch;
        const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), SharingTreeShape(300));
        const BuildPlan plan = PlanOf(web);
        double oneAgent = 0;
        for (const int agents : {1, 2, 4, 8}) {
            const AgentJobs jobs = PlanAgentJobs(plan, OptionsFor(plan, agents));
            if (agents == 1) oneAgent = jobs.simulatedSeconds;
            std::printf(
                "(f) %zu projects on %d agent%s x 4 lanes, builds of 3 to 60 s (%.0f s in all), 60 s a job: "
                "%zu "
                "jobs, %zu along the longest chain; simulated %.0f s against the bound %.0f s = %.2f (goal "
                "at 4 "
                "agents <= 1.25); %.2f x as fast as one agent (goal at 4 agents >= 3.0)\n",
                plan.projects.size(), agents, agents == 1 ? "" : "s", jobs.workSeconds, jobs.jobs.size(),
                jobs.longestJobChain, jobs.simulatedSeconds, jobs.lowerBoundSeconds,
                jobs.simulatedSeconds / jobs.lowerBoundSeconds, oneAgent / jobs.simulatedSeconds);
        }
        // What the cost of a job takes: the same tree on agents that start
        // and pass their outputs on at no cost, against one agent at none.
        AgentJobsOptions free = OptionsFor(plan, 4);
        free.jobOverheadSeconds = 0;
        const AgentJobs freeJobs = PlanAgentJobs(plan, free);
        std::printf(
            "(f) the same on 4 agents at no cost per job: %zu jobs, %zu along the longest chain; simulated %.0f "
            "s, %.2f x as fast as one agent at no cost (%.0f s)\n",
            freeJobs.jobs.size(), freeJobs.longestJobChain, freeJobs.simulatedSeconds,
            freeJobs.oneAgentSeconds / freeJobs.simulatedSeconds, freeJobs.oneAgentSeconds);
    }
    const test::TempTree scratch;
    const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), SharingTreeShape(5000));
    const double planStart = WallSeconds();
    const BuildPlan plan = PlanOf(web);
    const double planSeconds = WallSeconds() - planStart;
    const double jobsStart = WallSeconds();
    const AgentJobs jobs = PlanAgentJobs(plan, OptionsFor(plan, 4));
    const double jobsSeconds = WallSeconds() - jobsStart;
    std::printf(
        "(f) %zu projects on 4 agents: the build plan %.2f s, its jobs %.2f s more = %.2f of the plan's time "
        "(goal: the jobs under a second); %zu jobs, simulated %.0f s against the bound %.0f s = %.2f, %.2f x "
        "as "
        "fast as one agent\n",
        plan.projects.size(), planSeconds, jobsSeconds, jobsSeconds / planSeconds, jobs.jobs.size(),
        jobs.simulatedSeconds, jobs.lowerBoundSeconds, jobs.simulatedSeconds / jobs.lowerBoundSeconds,
        jobs.oneAgentSeconds / jobs.simulatedSeconds);
}

}  // namespace lumbrel
