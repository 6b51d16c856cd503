#include "plan/agent_jobs.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace lumbrel {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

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
        std::nth_element(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(known.size() / 2), known.end());
        unknown = known[known.size() / 2];
    }
    std::vector<double> seconds(count, unknown);
    for (size_t i = 0; i < count && i < options.durations.size(); ++i) {
        if (options.durations[i] && *options.durations[i] >= 0) seconds[i] = *options.durations[i];
    }
    return seconds;
}

// Strongly connected parts of a graph (edges from a node to what it uses),
// each part's nodes ascending, every part after the parts it uses.
std::vector<std::vector<size_t>> Components(const std::vector<std::vector<size_t>>& edges) {
    const size_t count = edges.size();
    std::vector<size_t> index(count, kNone), low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<size_t> stack;
    std::vector<std::vector<size_t>> parts;
    struct Frame {
        size_t node;
        size_t next;
    };
    std::vector<Frame> calls;
    size_t counter = 0;
    auto visit = [&](size_t node) {
        index[node] = low[node] = counter++;
        stack.push_back(node);
        onStack[node] = true;
        calls.push_back({node, 0});
    };
    for (size_t root = 0; root < count; ++root) {
        if (index[root] != kNone) continue;
        visit(root);
        while (!calls.empty()) {
            const size_t node = calls.back().node;
            if (calls.back().next < edges[node].size()) {
                const size_t next = edges[node][calls.back().next++];
                if (index[next] == kNone) {
                    visit(next);
                } else if (onStack[next]) {
                    low[node] = std::min(low[node], index[next]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[node]);
            if (low[node] != index[node]) continue;
            std::vector<size_t> part;
            size_t member = kNone;
            do {
                member = stack.back();
                stack.pop_back();
                onStack[member] = false;
                part.push_back(member);
            } while (member != node);
            std::sort(part.begin(), part.end());
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

void SortUnique(std::vector<size_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Projects that go to one agent and one job together: a cycle's members (each
// reads what the others write), a project whose output lies outside the
// checkout with the projects that use it (an artifact holds only paths in the
// checkout), and whatever lies on a path between two members, since a job
// that both feeds such a group and is fed by it would make jobs wait in a circle.
struct Unit {
    std::vector<size_t> members;  // plan positions, ascending
    std::vector<size_t> inputs;   // units whose outputs it uses, ascending
    std::vector<size_t> users;    // units that use its outputs, ascending
    double seconds = 0;           // its builds one after another
    double rank = 0;              // the longest chain of seconds from its start to the batch's end
    bool outside = false;         // it holds an output outside the checkout
};

class Units {
public:
    Units(const BuildPlan& plan, const AgentJobsOptions& options, const std::vector<double>& seconds) {
        const size_t count = plan.projects.size();
        std::vector<size_t> parent(count);
        for (size_t i = 0; i < count; ++i) parent[i] = i;
        auto find = [&](size_t node) {
            while (parent[node] != node) node = parent[node] = parent[parent[node]];
            return node;
        };
        auto join = [&](size_t a, size_t b) {
            a = find(a);
            b = find(b);
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        };
        for (const std::vector<size_t>& cycle : plan.cycles) {
            for (size_t member : cycle)
                if (member < count && !cycle.empty() && cycle.front() < count) join(cycle.front(), member);
        }
        for (size_t i = 0; i < count; ++i) {
            for (size_t dependency : plan.projects[i].dependencies) {
                if (dependency < count && dependency < options.outputOutside.size() &&
                    options.outputOutside[dependency])
                    join(dependency, i);
            }
        }
        std::vector<size_t> groupOf(count, kNone);
        size_t groups = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t root = find(i);
            if (groupOf[root] == kNone) groupOf[root] = groups++;
            groupOf[i] = groupOf[root];
        }
        std::vector<std::vector<size_t>> edges(groups);
        for (size_t i = 0; i < count; ++i) {
            for (size_t dependency : plan.projects[i].dependencies) {
                if (dependency < count && groupOf[dependency] != groupOf[i])
                    edges[groupOf[i]].push_back(groupOf[dependency]);
            }
        }
        for (std::vector<size_t>& edge : edges) SortUnique(edge);
        std::vector<std::vector<size_t>> membersOfGroup(groups);
        for (size_t i = 0; i < count; ++i) membersOfGroup[groupOf[i]].push_back(i);

        unitOf_.assign(count, kNone);
        for (const std::vector<size_t>& part : Components(edges)) {
            Unit unit;
            for (size_t group : part)
                unit.members.insert(unit.members.end(), membersOfGroup[group].begin(), membersOfGroup[group].end());
            std::sort(unit.members.begin(), unit.members.end());
            for (size_t member : unit.members) {
                unitOf_[member] = units_.size();
                unit.seconds += seconds[member];
                if (member < options.outputOutside.size() && options.outputOutside[member]) unit.outside = true;
            }
            units_.push_back(std::move(unit));
        }
        for (size_t i = 0; i < count; ++i) {
            for (size_t dependency : plan.projects[i].dependencies) {
                if (dependency >= count || unitOf_[dependency] == unitOf_[i]) continue;
                units_[unitOf_[i]].inputs.push_back(unitOf_[dependency]);
                units_[unitOf_[dependency]].users.push_back(unitOf_[i]);
            }
        }
        for (Unit& unit : units_) {
            SortUnique(unit.inputs);
            SortUnique(unit.users);
        }
        // Every unit comes after the units it uses, so the ranks come from the end.
        for (size_t u = units_.size(); u-- > 0;) {
            double after = 0;
            for (size_t user : units_[u].users) after = std::max(after, units_[user].rank);
            units_[u].rank = units_[u].seconds + after;
        }
    }

    const std::vector<Unit>& all() const { return units_; }
    size_t of(size_t position) const { return unitOf_[position]; }

private:
    std::vector<Unit> units_;     // every unit after the units it uses
    std::vector<size_t> unitOf_;  // per plan position
};

// What the simulation of one agent's batch needs of the plan.
struct PlanFacts {
    const BuildPlan& plan;
    const std::vector<double>& seconds;
    std::vector<size_t> engineRank;   // per plan position: its place in the engine's order
    std::vector<size_t> cycleBefore;  // per plan position: its cycle's member just before it, or kNone
};

PlanFacts FactsOf(const BuildPlan& plan, const std::vector<double>& seconds, int lanes) {
    PlanFacts facts{plan, seconds, {}, std::vector<size_t>(plan.projects.size(), kNone)};
    const size_t count = plan.projects.size();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    // The engine's order with more than one builder: the longest chain of
    // projects waiting on it first, ties in list order; with one, the plan's.
    if (lanes > 1) {
        std::vector<size_t> chain(count, 0);
        for (size_t i = count; i-- > 0;) {
            for (size_t dependency : plan.projects[i].dependencies)
                if (dependency < i) chain[dependency] = std::max(chain[dependency], chain[i] + 1);
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (chain[a] != chain[b]) return chain[a] > chain[b];
            return plan.projects[a].listIndex < plan.projects[b].listIndex;
        });
    }
    facts.engineRank.assign(count, 0);
    for (size_t i = 0; i < count; ++i) facts.engineRank[order[i]] = i;
    for (const std::vector<size_t>& cycle : plan.cycles) {
        for (size_t m = 1; m < cycle.size(); ++m)
            if (cycle[m] < count && cycle[m - 1] < count) facts.cycleBefore[cycle[m]] = cycle[m - 1];
    }
    return facts;
}

struct AgentRun {
    double seconds = 0;               // from the first build's start to the last one's end
    std::vector<size_t> startOrder;   // plan positions
};

// One agent's batch over its share, by the engine's rules: a project starts
// when what it uses of the share has built (the rest came with the job), a
// lane is free and it shares no written file with a running build; a cycle's
// members one at a time; a control built here is loaded by one build at a
// time until the first loader has written its cache. Ready projects in the
// engine's order.
AgentRun SimulateAgent(const PlanFacts& facts, std::vector<size_t> share, int lanes) {
    const BuildPlan& plan = facts.plan;
    std::sort(share.begin(), share.end(),
              [&](size_t a, size_t b) { return facts.engineRank[a] < facts.engineRank[b]; });
    std::map<size_t, size_t> local;
    for (size_t i = 0; i < share.size(); ++i) local[share[i]] = i;
    std::vector<size_t> waitingOn(share.size(), 0);
    std::vector<std::vector<size_t>> usersOf(share.size());
    for (size_t i = 0; i < share.size(); ++i) {
        std::vector<size_t> before;
        for (size_t dependency : plan.projects[share[i]].dependencies) {
            if (const auto found = local.find(dependency); found != local.end()) before.push_back(found->second);
        }
        if (const size_t previous = facts.cycleBefore[share[i]]; previous != kNone) {
            if (const auto found = local.find(previous); found != local.end()) before.push_back(found->second);
        }
        SortUnique(before);
        waitingOn[i] = before.size();
        for (size_t b : before) usersOf[b].push_back(i);
    }
    std::set<size_t> ready;
    for (size_t i = 0; i < share.size(); ++i)
        if (waitingOn[i] == 0) ready.insert(i);
    std::map<std::uint32_t, int> writers;
    std::map<size_t, int> loaders;
    std::set<size_t> built, cacheWritten;
    std::set<std::pair<double, size_t>> running;
    AgentRun run;
    double now = 0;
    auto mayStart = [&](size_t i) {
        const PlannedProject& project = plan.projects[share[i]];
        for (std::uint32_t file : project.sharedWrites) {
            if (const auto held = writers.find(file); held != writers.end() && held->second > 0) return false;
        }
        for (size_t control : project.controlsLoaded) {
            if (built.count(control) && !cacheWritten.count(control)) {
                if (const auto held = loaders.find(control); held != loaders.end() && held->second > 0) return false;
            }
        }
        return true;
    };
    while (true) {
        for (auto next = ready.begin(); next != ready.end() && running.size() < static_cast<size_t>(lanes);) {
            const size_t i = *next;
            if (!mayStart(i)) {
                ++next;
                continue;
            }
            next = ready.erase(next);
            const PlannedProject& project = plan.projects[share[i]];
            for (std::uint32_t file : project.sharedWrites) ++writers[file];
            for (size_t control : project.controlsLoaded) ++loaders[control];
            running.insert({now + facts.seconds[share[i]], i});
            run.startOrder.push_back(share[i]);
        }
        if (running.empty()) break;
        const auto [end, i] = *running.begin();
        running.erase(running.begin());
        now = end;
        const PlannedProject& project = plan.projects[share[i]];
        for (std::uint32_t file : project.sharedWrites) --writers[file];
        for (size_t control : project.controlsLoaded) {
            --loaders[control];
            if (built.count(control)) cacheWritten.insert(control);
        }
        built.insert(share[i]);
        for (size_t user : usersOf[i])
            if (--waitingOn[user] == 0) ready.insert(user);
    }
    run.seconds = now;
    return run;
}

// Where the list scheduler put each unit: the agent, its start and end.
struct Placement {
    std::vector<int> agent;
    std::vector<double> start;
    std::vector<double> end;
};

// A list scheduler over K agents of N lanes: units by their rank, each where
// it can start first, counting a job's overhead for an input built on
// another agent, and the files it shares with a unit placed on the same agent.
// Ties go to the agent that holds more of its inputs.
Placement PlaceUnits(const BuildPlan& plan, const Units& units, int agents, int lanes, double overhead) {
    const std::vector<Unit>& all = units.all();
    Placement placed{std::vector<int>(all.size(), 0), std::vector<double>(all.size(), 0),
                     std::vector<double>(all.size(), 0)};
    std::vector<double> laneFree(static_cast<size_t>(agents) * static_cast<size_t>(lanes), 0);
    std::vector<std::map<std::uint32_t, double>> fileFree(static_cast<size_t>(agents));
    std::vector<size_t> waiting(all.size());
    std::set<std::pair<double, size_t>> ready;  // minus the rank, so the highest comes first
    for (size_t u = 0; u < all.size(); ++u) {
        waiting[u] = all[u].inputs.size();
        if (waiting[u] == 0) ready.insert({-all[u].rank, u});
    }
    while (!ready.empty()) {
        const size_t u = ready.begin()->second;
        ready.erase(ready.begin());
        const Unit& unit = all[u];
        int bestAgent = 0;
        size_t bestLane = 0, bestHere = 0;
        double bestStart = std::numeric_limits<double>::infinity();
        for (int agent = 0; agent < agents; ++agent) {
            double start = 0;
            size_t here = 0;
            for (size_t input : unit.inputs) {
                if (placed.agent[input] == agent) {
                    ++here;
                    start = std::max(start, placed.end[input]);
                } else {
                    start = std::max(start, placed.end[input] + overhead);
                }
            }
            const size_t first = static_cast<size_t>(agent) * static_cast<size_t>(lanes);
            size_t lane = first;
            for (size_t l = first + 1; l < first + static_cast<size_t>(lanes); ++l)
                if (laneFree[l] < laneFree[lane]) lane = l;
            start = std::max(start, laneFree[lane]);
            for (size_t member : unit.members) {
                for (std::uint32_t file : plan.projects[member].sharedWrites) {
                    if (const auto held = fileFree[agent].find(file); held != fileFree[agent].end())
                        start = std::max(start, held->second);
                }
            }
            if (start < bestStart || (start == bestStart && here > bestHere)) {
                bestStart = start;
                bestAgent = agent;
                bestLane = lane;
                bestHere = here;
            }
        }
        placed.agent[u] = bestAgent;
        placed.start[u] = bestStart;
        placed.end[u] = bestStart + unit.seconds;
        laneFree[bestLane] = placed.end[u];
        for (size_t member : unit.members) {
            for (std::uint32_t file : plan.projects[member].sharedWrites) {
                double& free = fileFree[static_cast<size_t>(bestAgent)][file];
                free = std::max(free, placed.end[u]);
            }
        }
        for (size_t user : unit.users)
            if (--waiting[user] == 0) ready.insert({-all[user].rank, user});
    }
    return placed;
}

struct CutJob {
    int agent = 0;
    std::vector<size_t> units;
    size_t opened = 0;
    size_t closed = kNone;  // kNone while open
};

// Each agent's run, in the order of the starts, cut into jobs: a unit that
// uses an output of another job closes that job if it is still open (its
// outputs are artifacts only once it has ended) and goes into a job of its
// agent opened after that one closed. So a job only ever needs jobs closed
// before it opened, and the jobs never wait in a circle.
std::vector<CutJob> CutRuns(const Units& units, const Placement& placed, int agents, std::vector<size_t>& jobOfUnit) {
    const std::vector<Unit>& all = units.all();
    std::vector<size_t> order(all.size());
    for (size_t u = 0; u < order.size(); ++u) order[u] = u;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (placed.start[a] != placed.start[b]) return placed.start[a] < placed.start[b];
        return placed.agent[a] < placed.agent[b];
    });
    std::vector<CutJob> jobs;
    std::vector<size_t> open(static_cast<size_t>(agents), kNone);
    jobOfUnit.assign(all.size(), kNone);
    size_t clock = 0;
    auto close = [&](size_t job) {
        jobs[job].closed = ++clock;
        open[static_cast<size_t>(jobs[job].agent)] = kNone;
    };
    for (size_t u : order) {
        const size_t agent = static_cast<size_t>(placed.agent[u]);
        for (size_t input : all[u].inputs) {
            const size_t job = jobOfUnit[input];
            if (job != open[agent] && jobs[job].closed == kNone) close(job);
        }
        if (const size_t current = open[agent]; current != kNone) {
            for (size_t input : all[u].inputs) {
                const size_t job = jobOfUnit[input];
                if (job != current && jobs[job].closed > jobs[current].opened) {
                    close(current);
                    break;
                }
            }
        }
        if (open[agent] == kNone) {
            open[agent] = jobs.size();
            CutJob job;
            job.agent = static_cast<int>(agent);
            job.opened = ++clock;
            jobs.push_back(job);
        }
        jobs[open[agent]].units.push_back(u);
        jobOfUnit[u] = open[agent];
    }
    return jobs;
}

// The jobs each job needs: those that built a unit its units use.
std::vector<std::vector<size_t>> NeedsOf(const std::vector<CutJob>& jobs, const Units& units,
                                         const std::vector<size_t>& jobOfUnit) {
    std::vector<std::vector<size_t>> needs(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
        for (size_t u : jobs[j].units) {
            for (size_t input : units.all()[u].inputs)
                if (jobOfUnit[input] != j) needs[j].push_back(jobOfUnit[input]);
        }
        SortUnique(needs[j]);
    }
    return needs;
}

// Jobs merged by `into` (per job: the job it becomes part of), then whatever
// waits in a circle merged too; the result in an order where every job comes
// after the jobs it needs, ties by the earliest opened.
std::vector<CutJob> Merge(const std::vector<CutJob>& jobs, const std::vector<size_t>& into, const Units& units,
                          std::vector<size_t>& jobOfUnit) {
    std::vector<CutJob> merged;
    std::vector<size_t> newIndex(jobs.size(), kNone);
    for (size_t j = 0; j < jobs.size(); ++j) {
        const size_t target = into[j];
        if (newIndex[target] == kNone) {
            newIndex[target] = merged.size();
            merged.push_back(jobs[target]);
            merged.back().units.clear();
        }
        newIndex[j] = newIndex[target];
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        CutJob& job = merged[newIndex[j]];
        job.units.insert(job.units.end(), jobs[j].units.begin(), jobs[j].units.end());
        job.opened = std::min(job.opened, jobs[j].opened);
    }
    for (size_t u = 0; u < jobOfUnit.size(); ++u) jobOfUnit[u] = newIndex[jobOfUnit[u]];

    // Merging two jobs of a chain with one between them makes a circle: the
    // circle's jobs become one.
    const std::vector<std::vector<size_t>> needs = NeedsOf(merged, units, jobOfUnit);
    std::vector<std::vector<size_t>> parts = Components(needs);
    std::vector<size_t> partOf(merged.size());
    for (size_t p = 0; p < parts.size(); ++p)
        for (size_t j : parts[p]) partOf[j] = p;
    std::vector<CutJob> whole(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        whole[p] = merged[parts[p].front()];
        whole[p].units.clear();
        for (size_t j : parts[p]) {
            whole[p].units.insert(whole[p].units.end(), merged[j].units.begin(), merged[j].units.end());
            whole[p].opened = std::min(whole[p].opened, merged[j].opened);
        }
    }
    for (size_t u = 0; u < jobOfUnit.size(); ++u) jobOfUnit[u] = partOf[jobOfUnit[u]];

    // Jobs in an order of needs, ties by the earliest opened.
    const std::vector<std::vector<size_t>> partNeeds = NeedsOf(whole, units, jobOfUnit);
    std::vector<size_t> waiting(whole.size());
    std::vector<std::vector<size_t>> users(whole.size());
    for (size_t p = 0; p < whole.size(); ++p) {
        waiting[p] = partNeeds[p].size();
        for (size_t need : partNeeds[p]) users[need].push_back(p);
    }
    std::set<std::pair<size_t, size_t>> ready;
    for (size_t p = 0; p < whole.size(); ++p)
        if (waiting[p] == 0) ready.insert({whole[p].opened, p});
    std::vector<size_t> placeOf(whole.size());
    std::vector<CutJob> ordered;
    while (!ready.empty()) {
        const size_t p = ready.begin()->second;
        ready.erase(ready.begin());
        placeOf[p] = ordered.size();
        ordered.push_back(whole[p]);
        for (size_t user : users[p])
            if (--waiting[user] == 0) ready.insert({whole[user].opened, user});
    }
    for (size_t u = 0; u < jobOfUnit.size(); ++u) jobOfUnit[u] = placeOf[jobOfUnit[u]];
    for (CutJob& job : ordered) std::sort(job.units.begin(), job.units.end());
    return ordered;
}

// Jobs merged until none needs more than `most` others: two jobs it needs
// become one, preferring two of one agent that opened closest together (the
// same agent's run, joined back), else the two smallest.
std::vector<CutJob> KeepNeedsWithin(std::vector<CutJob> jobs, size_t most, const Units& units,
                                    std::vector<size_t>& jobOfUnit) {
    while (true) {
        const std::vector<std::vector<size_t>> needs = NeedsOf(jobs, units, jobOfUnit);
        size_t over = kNone;
        for (size_t j = 0; j < jobs.size() && over == kNone; ++j)
            if (needs[j].size() > most) over = j;
        if (over == kNone) return jobs;
        const std::vector<size_t>& need = needs[over];
        size_t first = kNone, second = kNone, gap = kNone;
        for (size_t a = 0; a < need.size(); ++a) {
            for (size_t b = a + 1; b < need.size(); ++b) {
                const CutJob& one = jobs[need[a]];
                const CutJob& other = jobs[need[b]];
                if (one.agent != other.agent) continue;
                const size_t apart = one.opened > other.opened ? one.opened - other.opened : other.opened - one.opened;
                if (apart < gap) {
                    gap = apart;
                    first = need[a];
                    second = need[b];
                }
            }
        }
        if (first == kNone) {
            std::vector<size_t> bySize = need;
            std::stable_sort(bySize.begin(), bySize.end(),
                             [&](size_t a, size_t b) { return jobs[a].units.size() < jobs[b].units.size(); });
            first = bySize[0];
            second = bySize[1];
        }
        std::vector<size_t> into(jobs.size());
        for (size_t j = 0; j < jobs.size(); ++j) into[j] = j;
        into[std::max(first, second)] = std::min(first, second);
        jobs = Merge(jobs, into, units, jobOfUnit);
    }
}

}  // namespace

AgentJobs PlanAgentJobs(const BuildPlan& plan, const AgentJobsOptions& options) {
    AgentJobs result;
    const size_t count = plan.projects.size();
    if (count == 0) return result;
    const int agents = std::max(1, options.agents);
    const int lanes = std::max(1, options.lanes);
    const double overhead = std::max(0.0, options.jobOverheadSeconds);
    const std::vector<double> seconds = BuildSeconds(plan, options);
    const Units units(plan, options, seconds);
    const PlanFacts facts = FactsOf(plan, seconds, lanes);

    for (double s : seconds) result.workSeconds += s;
    std::vector<size_t> everything(count);
    for (size_t i = 0; i < count; ++i) everything[i] = i;
    result.oneAgentSeconds = overhead + SimulateAgent(facts, everything, lanes).seconds;

    const Placement placed = PlaceUnits(plan, units, agents, lanes, overhead);
    std::vector<size_t> jobOfUnit;
    std::vector<CutJob> cut = CutRuns(units, placed, agents, jobOfUnit);
    {
        std::vector<size_t> same(cut.size());
        for (size_t j = 0; j < same.size(); ++j) same[j] = j;
        cut = Merge(cut, same, units, jobOfUnit);
    }
    if (options.mostNeeds > 0) cut = KeepNeedsWithin(std::move(cut), options.mostNeeds, units, jobOfUnit);
    const std::vector<std::vector<size_t>> needs = NeedsOf(cut, units, jobOfUnit);

    // The jobs on K agents as the CI server runs them: a job starts when the
    // jobs it needs have ended and an agent is free, the first of the ready
    // ones in the file's order; it takes its overhead, then its builds.
    std::vector<AgentRun> runs;
    for (const CutJob& job : cut) {
        std::vector<size_t> share;
        for (size_t u : job.units)
            share.insert(share.end(), units.all()[u].members.begin(), units.all()[u].members.end());
        runs.push_back(SimulateAgent(facts, std::move(share), lanes));
    }
    result.jobs.resize(cut.size());
    {
        std::vector<size_t> waiting(cut.size());
        std::vector<std::vector<size_t>> users(cut.size());
        for (size_t j = 0; j < cut.size(); ++j) {
            waiting[j] = needs[j].size();
            for (size_t need : needs[j]) users[need].push_back(j);
        }
        std::set<size_t> ready;
        for (size_t j = 0; j < cut.size(); ++j)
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
    for (size_t j = 0; j < cut.size(); ++j) {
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
            chain[i] = start + seconds[i];
            for (size_t user : users[i])
                if (--waiting[user] == 0) next.push_back(user);
        }
    }
    result.lowerBoundSeconds =
        std::max(*std::max_element(chain.begin(), chain.end()), result.workSeconds / (agents * lanes));

    std::vector<size_t> depth(cut.size(), 1);
    for (size_t j = 0; j < cut.size(); ++j) {
        for (size_t need : needs[j]) depth[j] = std::max(depth[j], depth[need] + 1);
        result.longestJobChain = std::max(result.longestJobChain, depth[j]);
    }
    for (const Unit& unit : units.all()) {
        if (unit.outside && unit.members.size() > 1)
            result.keptTogether.insert(result.keptTogether.end(), unit.members.begin(), unit.members.end());
    }
    std::sort(result.keptTogether.begin(), result.keptTogether.end());
    return result;
}

}  // namespace lumbrel
