#include "batch/agents_bench.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "console/pipeline_file.h"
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

// What each engine's file comes to for the plan on that many agents, against
// the engine's limit on a file of its own (GitHub refuses to start a run of
// a workflow over 500 KB): its bytes, its jobs, the most needs of one job,
// and the lists of projects moved to files of their own.
void PrintPipelineFiles(const std::wstring& root, const BuildPlan& plan, int agents) {
    static const char* const kNames[] = {"GitLab", "GitHub", "Azure"};
    for (const PipelineEngine engine :
         {PipelineEngine::GitLab, PipelineEngine::GitHub, PipelineEngine::Azure}) {
        AgentJobsOptions options = OptionsFor(plan, agents);
        options.mostNeeds = MostNeedsOf(engine);
        const AgentJobs jobs = PlanAgentJobs(plan, options);
        PipelineDescription description;
        description.engine = engine;
        description.madeBy = L"LumbrelBatch.exe /pipeline x ci/lumbrel.yml /make32 src /agents " +
                             std::to_wstring(agents) + L" /jobs 4 /job-overhead 60 /tags vb6";
        description.file = L"ci/lumbrel.yml";
        description.tags = {L"vb6"};
        description.batchSwitches = L"/make32 src /jobs 4 /order deps";
        description.jobs = PipelineJobsOf(plan, jobs, root, root);
        const size_t lists = MoveLongListsToFiles(description).size();
        size_t mostNeeds = 0;
        for (const PipelineJob& job : description.jobs) mostNeeds = std::max(mostNeeds, job.needs.size());
        const size_t bytes = PipelineText(description).size();
        const size_t most = MostFileBytesOf(engine);
        std::printf(
            "(f) %zu projects on %d agents, the %s file: %zu KB, %zu %% of the %zu KB it runs; %zu jobs, at "
            "most %zu needs of one job, %zu lists of projects in files\n",
            plan.projects.size(), agents, kNames[static_cast<int>(engine)], (bytes + 999) / 1000,
            100 * bytes / most, most / 1000, description.jobs.size(), mostNeeds, lists);
    }
}

}  // namespace

void MeasureAgentJobs() {
    {
        const test::TempTree scratch;
        const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), bench::SharingTreeShape(300));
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
            "(f) the same on 4 agents at no cost per job: %zu jobs, %zu along the longest chain; "
            "simulated %.0f s, %.2f x as fast as one agent at no cost (%.0f s)\n",
            freeJobs.jobs.size(), freeJobs.longestJobChain, freeJobs.simulatedSeconds,
            freeJobs.oneAgentSeconds / freeJobs.simulatedSeconds, freeJobs.oneAgentSeconds);
    }
    const test::TempTree scratch;
    const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), bench::SharingTreeShape(5000));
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
    for (const int agents : {4, 8}) PrintPipelineFiles(scratch.Path(L""), plan, agents);
}

}  // namespace lumbrel
