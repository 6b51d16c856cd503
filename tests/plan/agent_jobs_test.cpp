#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "plan/agent_jobs.h"

namespace lumbrel {
namespace {

// A graph of projects, each by its plan position: what it uses, the cycles,
// which outputs lie outside the checkout, the files builds write in common.
struct Graph {
    const char* what;
    std::vector<std::vector<size_t>> uses;
    std::vector<std::vector<size_t>> cycles = {};
    std::vector<size_t> outside = {};
    std::vector<std::vector<std::uint32_t>> shares = {};
    int agents = 4;
    int lanes = 4;
    size_t mostNeeds = 0;
};

BuildPlan PlanOf(const Graph& graph) {
    BuildPlan plan;
    for (size_t i = 0; i < graph.uses.size(); ++i) {
        PlannedProject project;
        project.listIndex = i;
        project.fullPath = L"C:\\Src\\P" + std::to_wstring(i) + L".vbp";
        project.dependencies = graph.uses[i];
        if (i < graph.shares.size()) project.sharedWrites = graph.shares[i];
        plan.projects.push_back(project);
    }
    plan.cycles = graph.cycles;
    return plan;
}

AgentJobsOptions OptionsOf(const Graph& graph) {
    AgentJobsOptions options;
    options.agents = graph.agents;
    options.lanes = graph.lanes;
    options.mostNeeds = graph.mostNeeds;
    options.outputOutside.assign(graph.uses.size(), false);
    for (size_t i : graph.outside) options.outputOutside[i] = true;
    return options;
}

// A web like a real tree's: a share of projects that use nothing, the rest
// using a few of those before them, from a fixed sequence of numbers.
std::vector<std::vector<size_t>> Web(size_t count, size_t independent, size_t references,
                                     std::uint32_t seed = 12345) {
    std::vector<std::vector<size_t>> uses(count);
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (size_t i = independent; i < count; ++i) {
        for (size_t r = 0; r < references; ++r) uses[i].push_back(next() % i);
        std::sort(uses[i].begin(), uses[i].end());
        uses[i].erase(std::unique(uses[i].begin(), uses[i].end()), uses[i].end());
    }
    return uses;
}

std::vector<size_t> JobOfEach(const AgentJobs& jobs, size_t count) {
    std::vector<size_t> jobOf(count, count + 1000);
    for (size_t j = 0; j < jobs.jobs.size(); ++j)
        for (size_t project : jobs.jobs[j].projects) jobOf.at(project) = j;
    return jobOf;
}

// What every cut must be, whatever the graph.
void ExpectWellCut(const Graph& graph, const AgentJobs& result) {
    const size_t count = graph.uses.size();
    std::vector<int> seen(count, 0);
    for (const AgentJob& job : result.jobs) {
        EXPECT_FALSE(job.projects.empty());
        EXPECT_GE(job.agent, 0);
        EXPECT_LT(job.agent, graph.agents);
        for (size_t project : job.projects) ++seen.at(project);
    }
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i], 1) << "project " << i << " in one job";
    const std::vector<size_t> jobOf = JobOfEach(result, count);

    // The needs are exactly the jobs whose outputs a job uses, each placed before it.
    for (size_t j = 0; j < result.jobs.size(); ++j) {
        std::set<size_t> used;
        for (size_t project : result.jobs[j].projects)
            for (size_t dependency : graph.uses[project])
                if (jobOf[dependency] != j) used.insert(jobOf[dependency]);
        EXPECT_EQ(result.jobs[j].needs, std::vector<size_t>(used.begin(), used.end())) << "job " << j;
        for (size_t need : result.jobs[j].needs) EXPECT_LT(need, j) << "job " << j << " after what it needs";
        if (graph.mostNeeds > 0) {
            EXPECT_LE(result.jobs[j].needs.size(), graph.mostNeeds);
        }
        // In a job, what a project uses of the job starts before it.
        const std::vector<size_t>& projects = result.jobs[j].projects;
        for (size_t p = 0; p < projects.size(); ++p) {
            for (size_t dependency : graph.uses[projects[p]]) {
                if (jobOf[dependency] != j) continue;
                EXPECT_LT(std::find(projects.begin(), projects.end(), dependency) - projects.begin(),
                          static_cast<std::ptrdiff_t>(p));
            }
        }
    }
    for (const std::vector<size_t>& cycle : graph.cycles)
        for (size_t member : cycle) EXPECT_EQ(jobOf[member], jobOf[cycle.front()]) << "a cycle in one job";

    std::set<size_t> together;
    for (size_t produced : graph.outside) {
        for (size_t i = 0; i < count; ++i) {
            if (std::find(graph.uses[i].begin(), graph.uses[i].end(), produced) == graph.uses[i].end())
                continue;
            EXPECT_EQ(jobOf[i], jobOf[produced]) << "project " << i << " with the output outside it uses";
            together.insert(i);
            together.insert(produced);
        }
    }
    for (size_t kept : together)
        EXPECT_TRUE(std::binary_search(result.keptTogether.begin(), result.keptTogether.end(), kept));

    // Simulated times: never below the bound nor above one agent's, and the job chain within the jobs.
    EXPECT_GE(result.simulatedSeconds + 1e-9, result.lowerBoundSeconds);
    EXPECT_LE(result.simulatedSeconds, result.oneAgentSeconds + 1e-9);
    EXPECT_GE(result.longestJobChain, result.jobs.empty() ? 0u : 1u);
    EXPECT_LE(result.longestJobChain, result.jobs.size());
    for (const AgentJob& job : result.jobs) {
        for (size_t need : job.needs) EXPECT_GE(job.startSeconds + 1e-9, result.jobs[need].endSeconds);
        EXPECT_LE(job.endSeconds, result.simulatedSeconds + 1e-9);
    }
}

bool SameCut(const AgentJobs& a, const AgentJobs& b) {
    if (a.jobs.size() != b.jobs.size() || a.simulatedSeconds != b.simulatedSeconds) return false;
    for (size_t j = 0; j < a.jobs.size(); ++j) {
        if (a.jobs[j].agent != b.jobs[j].agent || a.jobs[j].projects != b.jobs[j].projects ||
            a.jobs[j].needs != b.jobs[j].needs)
            return false;
    }
    return true;
}

TEST(AgentJobs, EveryCutKeepsTheRules) {
    std::vector<std::vector<size_t>> fanIn(31);
    for (size_t i = 0; i < 30; ++i) fanIn[30].push_back(i);
    // P0 built outside the checkout; P1 and P3 use it; P2 lies between them
    // (uses P1, used by P3), so it has to be in their job as well.
    const std::vector<std::vector<size_t>> betweenUsers = {{}, {0}, {1}, {0, 2}, {3}, {}, {5}};
    std::vector<std::vector<size_t>> wideFanIn(120);
    for (size_t i = 0; i < 100; ++i) wideFanIn[100 + i % 20] = {};
    for (size_t i = 100; i < 120; ++i)
        for (size_t s = 0; s < 100; s += 3 + i % 4) wideFanIn[i].push_back(s);
    const Graph graphs[] = {
        {"one project", {{}}},
        {"a chain", {{}, {0}, {1}, {2}, {3}}},
        {"a diamond", {{}, {0}, {0}, {1, 2}}},
        {"a cycle used and using", {{}, {0}, {1}, {2}, {3}}, {{1, 2, 3}}},
        {"an output outside and a project between its users", betweenUsers, {}, {0}},
        {"one output outside used by a cycle", {{}, {0}, {1}, {}}, {{1, 2}}, {0}},
        {"thirty sources into one, at most 4 needs", fanIn, {}, {}, {}, 8, 2, 4},
        {"a hundred sources into twenty, at most 3 needs", wideFanIn, {}, {}, {}, 8, 4, 3},
        {"a web of 300, 4 agents", Web(300, 120, 6)},
        {"a web of 300, 8 agents, at most 2 needs", Web(300, 120, 6), {}, {}, {}, 8, 4, 2},
        {"a web of 200 with outputs outside, 3 agents", Web(200, 60, 4), {}, {5, 17, 80}, {}, 3, 2},
        {"a web on one agent", Web(100, 30, 5), {}, {}, {}, 1, 4},
        {"shared files in a web", Web(60, 20, 3), {}, {}, {{1}, {1}, {1, 2}, {2}, {}, {1}}, 2, 4},
    };
    for (const Graph& graph : graphs) {
        SCOPED_TRACE(graph.what);
        const BuildPlan plan = PlanOf(graph);
        const AgentJobs result = PlanAgentJobs(plan, OptionsOf(graph));
        ExpectWellCut(graph, result);
        EXPECT_TRUE(SameCut(result, PlanAgentJobs(plan, OptionsOf(graph)))) << "the same cut again";
        if (graph.agents == 1) {
            EXPECT_EQ(result.jobs.size(), 1u);
            EXPECT_DOUBLE_EQ(result.simulatedSeconds, result.oneAgentSeconds);
        }
    }
}

TEST(AgentJobs, IndependentChainsGoToAgentsOfTheirOwn) {
    // Two chains of four 100 s builds and nothing between them: on two agents
    // each is one job that needs nothing, and the batch takes half as long.
    Graph graph{"two chains", {{}, {0}, {1}, {2}, {}, {4}, {5}, {6}}};
    graph.agents = 2;
    graph.lanes = 1;
    AgentJobsOptions options = OptionsOf(graph);
    options.durations.assign(8, 100.0);
    const AgentJobs result = PlanAgentJobs(PlanOf(graph), options);
    ExpectWellCut(graph, result);
    ASSERT_EQ(result.jobs.size(), 2u);
    EXPECT_EQ(result.jobs[0].projects, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(result.jobs[1].projects, (std::vector<size_t>{4, 5, 6, 7}));
    EXPECT_TRUE(result.jobs[0].needs.empty() && result.jobs[1].needs.empty());
    EXPECT_DOUBLE_EQ(result.simulatedSeconds, 60 + 400);
    EXPECT_DOUBLE_EQ(result.oneAgentSeconds, 60 + 800);
    EXPECT_DOUBLE_EQ(result.lowerBoundSeconds, 60 + 400);
    EXPECT_EQ(result.longestJobChain, 1u);
}

TEST(AgentJobs, ANarrowTopIsOneJobAboveTheWideBottom) {
    // Where the tree gets too narrow to fill the agents, what uses one another
    // above it goes into one job, not into a job for each of its links (60 s each).
    std::vector<std::vector<size_t>> chainOnABase(8);
    for (size_t link = 0; link < 4; ++link) {
        chainOnABase.push_back({0, 1, 2, 3, 4, 5, 6, 7});
        if (link > 0) chainOnABase.back().push_back(7 + link);
    }
    struct Case {
        Graph graph;
        double simulated;
        std::vector<size_t> together;  // projects in one job
    };
    const Case cases[] = {
        // Eight that use nothing on both agents at once, then the chain of
        // four that each use all eight.
        {{"a chain on a wide base", chainOnABase, {}, {}, {}, 2, 4}, 60 + 100 + 60 + 400, {8, 9, 10, 11}},
        // Two waves on both agents (4 and 3 projects); above them 6 uses 5,
        // and 9 and 10 use 6: one job, where a job for each wave takes 60 s more.
        {{"a small web", Web(12, 4, 3, 4), {}, {}, {}, 2, 2}, 60 + 100 + 60 + 100 + 60 + 200, {6, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph.what);
        AgentJobsOptions options = OptionsOf(c.graph);
        options.durations.assign(c.graph.uses.size(), 100.0);
        const AgentJobs result = PlanAgentJobs(PlanOf(c.graph), options);
        ExpectWellCut(c.graph, result);
        EXPECT_DOUBLE_EQ(result.simulatedSeconds, c.simulated);
        const std::vector<size_t> jobOf = JobOfEach(result, c.graph.uses.size());
        for (size_t project : c.together) EXPECT_EQ(jobOf[project], jobOf[c.together.front()]) << project;
    }
}

TEST(AgentJobs, TheSharingRuleHoldsWithinAnAgentOnly) {
    // Two builds that write one file in common wait for each other on one
    // agent however many lanes it has; on two agents they share no folder.
    Graph graph{"two writers of one file", {{}, {}}, {}, {}, {{7}, {7}}};
    graph.lanes = 2;
    struct Case {
        int agents;
        double simulated;
    };
    for (const Case c : {Case{1, 60 + 50 + 50}, Case{2, 60 + 50}}) {
        SCOPED_TRACE(c.agents);
        graph.agents = c.agents;
        AgentJobsOptions options = OptionsOf(graph);
        options.durations.assign(2, 50.0);
        const AgentJobs result = PlanAgentJobs(PlanOf(graph), options);
        ExpectWellCut(graph, result);
        EXPECT_DOUBLE_EQ(result.simulatedSeconds, c.simulated);
        EXPECT_DOUBLE_EQ(result.oneAgentSeconds, 60 + 50 + 50);
    }
}

TEST(AgentJobs, AnAgentsJobFollowsTheEnginesSharingRule) {
    // X writes file 0 for 100 s; Y, next in the order, writes 0 and 1; Z
    // writes 1. Held back by X, Y keeps its turn: Z waits for it although a
    // lane is free, as the engine makes it, so no writer of a busy file starves.
    Graph graph{"a ready project keeps its turn", {{}, {}, {}}, {}, {}, {{0}, {0, 1}, {1}}};
    graph.agents = 1;
    graph.lanes = 2;
    AgentJobsOptions options = OptionsOf(graph);
    options.durations = {100.0, 10.0, 100.0};
    const AgentJobs result = PlanAgentJobs(PlanOf(graph), options);
    ExpectWellCut(graph, result);
    EXPECT_DOUBLE_EQ(result.oneAgentSeconds, 60 + 100 + 10 + 100);
    ASSERT_EQ(result.jobs.size(), 1u);
    EXPECT_EQ(result.jobs[0].projects, (std::vector<size_t>{0, 1, 2}));
}

TEST(AgentJobs, BuildTimesKnownAndUnknown) {
    // Three independent builds on one agent of one lane: the known ones as
    // given, an unknown one as the median of the known; none known, all equal.
    Graph graph{"three builds", {{}, {}, {}}};
    graph.agents = 1;
    graph.lanes = 1;
    struct Case {
        std::vector<std::optional<double>> durations;
        double work;
    };
    const Case cases[] = {
        {{10.0, std::nullopt, 40.0}, 10 + 40 + 40},
        {{5.0, 7.0, 9.0}, 21},
        {{}, 3 * kUnknownBuildSeconds},
    };
    for (const Case& c : cases) {
        AgentJobsOptions options = OptionsOf(graph);
        options.jobOverheadSeconds = 0;
        options.durations = c.durations;
        const AgentJobs result = PlanAgentJobs(PlanOf(graph), options);
        EXPECT_DOUBLE_EQ(result.workSeconds, c.work);
        EXPECT_DOUBLE_EQ(result.oneAgentSeconds, c.work);
    }
}

TEST(AgentJobs, TheTreesPartsGoToAgentsOfTheirOwn) {
    // Four webs of 75 projects that use nothing of one another, listed one
    // after the other, builds of 5 to 60 s: on four agents each web is one
    // job that needs nothing, near the bound and well over 3 times as fast
    // as one agent; on two, two jobs.
    Graph graph{"four webs", {}};
    for (std::uint32_t web = 0; web < 4; ++web) {
        const size_t base = graph.uses.size();
        for (std::vector<size_t> uses : Web(75, 30, 4, 100 + web)) {
            for (size_t& used : uses) used += base;
            graph.uses.push_back(uses);
        }
    }
    struct Case {
        int agents;
        size_t jobs;
        double fasterThanOne;
    };
    for (const Case c : {Case{4, 4, 3.0}, Case{2, 2, 1.8}}) {
        SCOPED_TRACE(c.agents);
        graph.agents = c.agents;
        AgentJobsOptions options = OptionsOf(graph);
        for (size_t i = 0; i < graph.uses.size(); ++i)
            options.durations.push_back(5.0 + static_cast<double>((i * 37) % 56));
        const AgentJobs result = PlanAgentJobs(PlanOf(graph), options);
        ExpectWellCut(graph, result);
        ASSERT_EQ(result.jobs.size(), c.jobs);
        for (const AgentJob& job : result.jobs) EXPECT_TRUE(job.needs.empty());
        EXPECT_GE(result.oneAgentSeconds / result.simulatedSeconds, c.fasterThanOne);
        EXPECT_LE(result.simulatedSeconds / result.lowerBoundSeconds, 1.25);
    }
}

}  // namespace
}  // namespace lumbrel
