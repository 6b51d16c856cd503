// Jobs for several agents of a CI server: several cuts of the plan, each
// finished as the CI server would run it on K agents, and the shortest taken.
#include "plan/agent_jobs.h"

#include <algorithm>
#include <set>
#include <utility>

#include "plan/agent_jobs_parts.h"

namespace lumbrel {

using namespace agent_jobs;

namespace {

// Each build's seconds: the known ones as they were; an unknown one as the
// median of the known, so one slow build measured does not make every
// unmeasured one slow too; with none known, all equal.
std::vector<double> BuildSeconds(const BuildPlan& plan, const AgentJobsOptions& options) {
    const size_t count = plan.projects.size();
    std::vector<double> known;
    for (size_t i = 0; i < count && i < options.durations.size(); ++i) {
        if (options.durations[i] && *options.durations[i] >= 0) known.push_back(*options.durations[i]);
    }
    double unknown = kUnknownBuildSeconds;
    if (!known.empty()) {
        std::nth_element(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(known.size() / 2),
                         known.end());
        unknown = known[known.size() / 2];
    }
    std::vector<double> seconds(count, unknown);
    for (size_t i = 0; i < count && i < options.durations.size(); ++i) {
        if (options.durations[i] && *options.durations[i] >= 0) seconds[i] = *options.durations[i];
    }
    return seconds;
}

// A cut on its way to the result: its jobs and the job of each unit.
struct Cut {
    std::vector<CutJob> jobs;
    std::vector<size_t> jobOfUnit;
};

// The cut as the CI server runs it: jobs merged where the limit of needs
// says so, each job's builds simulated on one agent, the jobs on K agents.
AgentJobs Finish(Cut cut, const PlanFacts& facts, const Units& units, const AgentJobsOptions& options,
                 int agents, int lanes, double overhead) {
    const BuildPlan& plan = facts.plan;
    const size_t count = plan.projects.size();
    AgentJobs result;
    {
        std::vector<size_t> same(cut.jobs.size());
        for (size_t j = 0; j < same.size(); ++j) same[j] = j;
        cut.jobs = Merge(cut.jobs, same, units, cut.jobOfUnit);
    }
    if (options.mostNeeds > 0)
        cut.jobs = KeepNeedsWithin(std::move(cut.jobs), options.mostNeeds, units, cut.jobOfUnit);
    const std::vector<CutJob>& jobs = cut.jobs;
    const std::vector<size_t>& jobOfUnit = cut.jobOfUnit;
    const std::vector<std::vector<size_t>> needs = NeedsOf(jobs, units, jobOfUnit);

    // The jobs on K agents as the CI server runs them: a job starts when the
    // jobs it needs have ended and an agent is free, the first of the ready
    // ones in the file's order; it takes its overhead, then its builds.
    std::vector<AgentRun> runs;
    for (const CutJob& job : jobs) {
        std::vector<size_t> share;
        for (size_t u : job.units)
            share.insert(share.end(), units.all()[u].members.begin(), units.all()[u].members.end());
        runs.push_back(SimulateAgent(facts, std::move(share), lanes));
    }
    result.jobs.resize(jobs.size());
    {
        std::vector<size_t> waiting(jobs.size());
        std::vector<std::vector<size_t>> users(jobs.size());
        for (size_t j = 0; j < jobs.size(); ++j) {
            waiting[j] = needs[j].size();
            for (size_t need : needs[j]) users[need].push_back(j);
        }
        std::set<size_t> ready;
        for (size_t j = 0; j < jobs.size(); ++j)
            if (waiting[j] == 0) ready.insert(j);
        std::set<int> freeAgents;
        for (int agent = 0; agent < agents; ++agent) freeAgents.insert(agent);
        std::set<std::pair<double, size_t>> running;
        double now = 0;
        while (true) {
            while (!ready.empty() && !freeAgents.empty()) {
                const size_t j = *ready.begin();
                ready.erase(ready.begin());
                result.jobs[j].agent = *freeAgents.begin();
                freeAgents.erase(freeAgents.begin());
                result.jobs[j].startSeconds = now;
                result.jobs[j].endSeconds = now + overhead + runs[j].seconds;
                running.insert({result.jobs[j].endSeconds, j});
            }
            if (running.empty()) break;
            const auto [end, j] = *running.begin();
            running.erase(running.begin());
            now = end;
            freeAgents.insert(result.jobs[j].agent);
            for (size_t user : users[j])
                if (--waiting[user] == 0) ready.insert(user);
        }
        result.simulatedSeconds = now;
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        result.jobs[j].projects = runs[j].startOrder;
        result.jobs[j].needs = needs[j];
    }

    // The bound: no job's builds start before its overhead, none before the
    // jobs it needs have ended; and no agent's lanes do more than their share.
    std::vector<size_t> jobOf(count);
    for (size_t u = 0; u < units.all().size(); ++u)
        for (size_t member : units.all()[u].members) jobOf[member] = jobOfUnit[u];
    std::vector<double> chain(count, 0);
    {
        std::vector<size_t> waiting(count);
        std::vector<std::vector<size_t>> users(count);
        for (size_t i = 0; i < count; ++i) {
            for (size_t dependency : plan.projects[i].dependencies) {
                if (dependency >= count) continue;
                ++waiting[i];
                users[dependency].push_back(i);
            }
        }
        std::vector<size_t> next;
        for (size_t i = 0; i < count; ++i)
            if (waiting[i] == 0) next.push_back(i);
        while (!next.empty()) {
            const size_t i = next.back();
            next.pop_back();
            double start = overhead;
            for (size_t dependency : plan.projects[i].dependencies) {
                if (dependency >= count) continue;
                start = std::max(start, chain[dependency] + (jobOf[dependency] == jobOf[i] ? 0 : overhead));
            }
            chain[i] = start + facts.seconds[i];
            for (size_t user : users[i])
                if (--waiting[user] == 0) next.push_back(user);
        }
    }
    for (double s : facts.seconds) result.workSeconds += s;
    result.lowerBoundSeconds =
        std::max(*std::max_element(chain.begin(), chain.end()), result.workSeconds / (agents * lanes));

    std::vector<size_t> depth(jobs.size(), 1);
    for (size_t j = 0; j < jobs.size(); ++j) {
        for (size_t need : needs[j]) depth[j] = std::max(depth[j], depth[need] + 1);
        result.longestJobChain = std::max(result.longestJobChain, depth[j]);
    }
    return result;
}

}  // namespace

AgentJobs PlanAgentJobs(const BuildPlan& plan, const AgentJobsOptions& options) {
    const size_t count = plan.projects.size();
    if (count == 0) return {};
    const int agents = std::max(1, options.agents);
    const int lanes = std::max(1, options.lanes);
    const double overhead = std::max(0.0, options.jobOverheadSeconds);
    const std::vector<double> seconds = BuildSeconds(plan, options);
    const Units units(plan, options, seconds);
    const PlanFacts facts = FactsOf(plan, seconds, lanes);

    // Several cuts, each simulated as the CI server would run it; the
    // shortest is taken, the earlier of two as short. One job on one agent
    // is among them, so more agents never make the batch longer.
    std::vector<Cut> cuts;
    {
        Cut whole;
        whole.jobs.resize(1);
        for (size_t u = 0; u < units.all().size(); ++u) whole.jobs[0].units.push_back(u);
        whole.jobOfUnit.assign(units.all().size(), 0);
        cuts.push_back(std::move(whole));
    }
    if (agents > 1) {
        // Every wave a job on each agent, or the waves from one on as one band.
        size_t waves = 1;
        {
            std::vector<size_t> wave(units.all().size(), 0);
            for (size_t u = 0; u < units.all().size(); ++u) {
                for (size_t input : units.all()[u].inputs) wave[u] = std::max(wave[u], wave[input] + 1);
                waves = std::max(waves, wave[u] + 1);
            }
        }
        for (size_t band = waves; band-- > 1;) {
            Cut inWaves;
            inWaves.jobs = CutInWaves(plan, units, agents, lanes, band, inWaves.jobOfUnit);
            cuts.push_back(std::move(inWaves));
        }
        // The rules that gave the shortest run on some tree; the others never
        // did where the waves and bands were tried too, and each costs as much.
        for (const CutRule rule : {CutRule{1, true}, CutRule{lanes, true}, CutRule{1, true, true, true},
                                   CutRule{lanes, false, true, true}}) {
            Cut running;
            running.jobs =
                CutAsItRuns(plan, units, agents, lanes, overhead, rule, options.mostNeeds, running.jobOfUnit);
            if (!running.jobs.empty()) cuts.push_back(std::move(running));
        }
    }
    AgentJobs result;
    bool first = true;
    for (Cut& cut : cuts) {
        AgentJobs candidate = Finish(std::move(cut), facts, units, options, agents, lanes, overhead);
        if (first || candidate.simulatedSeconds < result.simulatedSeconds) result = std::move(candidate);
        first = false;
    }

    std::vector<size_t> everything(count);
    for (size_t i = 0; i < count; ++i) everything[i] = i;
    result.oneAgentSeconds = overhead + SimulateAgent(facts, everything, lanes).seconds;
    for (const Unit& unit : units.all()) {
        if (unit.outside && unit.members.size() > 1)
            result.keptTogether.insert(result.keptTogether.end(), unit.members.begin(), unit.members.end());
    }
    std::sort(result.keptTogether.begin(), result.keptTogether.end());
    return result;
}

}  // namespace lumbrel
