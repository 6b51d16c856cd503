#include "plan/agent_jobs.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "plan/sharing_rule.h"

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

void SortUniqueFiles(std::vector<std::uint32_t>& files) {
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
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
                unit.members.insert(unit.members.end(), membersOfGroup[group].begin(),
                                    membersOfGroup[group].end());
            std::sort(unit.members.begin(), unit.members.end());
            for (size_t member : unit.members) {
                unitOf_[member] = units_.size();
                unit.seconds += seconds[member];
                if (member < options.outputOutside.size() && options.outputOutside[member])
                    unit.outside = true;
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
    std::vector<size_t> engineRank;             // per plan position: its place in the engine's order
    std::vector<std::optional<size_t>> cycleOf;  // per plan position: the plan's cycle it is a member of
};

PlanFacts FactsOf(const BuildPlan& plan, const std::vector<double>& seconds, int lanes) {
    PlanFacts facts{plan, seconds, {}, std::vector<std::optional<size_t>>(plan.projects.size())};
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
    for (size_t cycle = 0; cycle < plan.cycles.size(); ++cycle) {
        for (size_t member : plan.cycles[cycle])
            if (member < count) facts.cycleOf[member] = cycle;
    }
    return facts;
}

struct AgentRun {
    double seconds = 0;              // from the first build's start to the last one's end
    std::vector<size_t> startOrder;  // plan positions
};

// One agent's batch over its share, as the engine runs it on a fresh
// checkout: a project starts when what it uses of the share has built (the
// rest came with the job), a lane is free and the engine's sharing rule lets
// it beside the running builds. No control has its cache beside it yet: the
// artifacts carry outputs only, and one built here is newer than any cache.
// Ready projects in the engine's order.
AgentRun SimulateAgent(const PlanFacts& facts, std::vector<size_t> share, int lanes) {
    const BuildPlan& plan = facts.plan;
    // The rule numbers the share as the engine numbers the batch, in the
    // plan's order (a cycle's members take their turns in it).
    std::sort(share.begin(), share.end());
    std::map<size_t, size_t> local;
    for (size_t i = 0; i < share.size(); ++i) local[share[i]] = i;
    std::map<size_t, size_t> otherJobsControl;  // a control another job builds, by plan position
    std::vector<SharingNeeds> needs(share.size());
    std::vector<bool> loadedAsControl(share.size(), false);
    std::vector<size_t> waitingOn(share.size(), 0);
    std::vector<std::vector<size_t>> usersOf(share.size());
    for (size_t i = 0; i < share.size(); ++i) {
        const PlannedProject& project = plan.projects[share[i]];
        needs[i].sharedWrites = project.sharedWrites;
        needs[i].cycle = facts.cycleOf[share[i]];
        for (size_t control : project.controlsLoaded) {
            if (const auto found = local.find(control); found != local.end()) {
                needs[i].controlsLoaded.push_back(found->second);
                loadedAsControl[found->second] = true;
            } else {
                const auto [number, added] = otherJobsControl.emplace(control, share.size() + otherJobsControl.size());
                needs[i].controlsLoaded.push_back(number->second);
            }
        }
        for (size_t dependency : project.dependencies) {
            if (const auto found = local.find(dependency); found != local.end()) {
                ++waitingOn[i];
                usersOf[found->second].push_back(i);
            }
        }
    }
    SharingRule rule(needs);
    for (size_t i = 0; i < share.size(); ++i)
        if (loadedAsControl[i]) rule.SetCacheWritten(i, false);
    for (const auto& [position, number] : otherJobsControl) rule.SetCacheWritten(number, false);

    std::vector<size_t> order(share.size());
    for (size_t i = 0; i < share.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return facts.engineRank[share[a]] < facts.engineRank[share[b]]; });
    std::vector<size_t> placeOf(share.size());
    for (size_t place = 0; place < order.size(); ++place) placeOf[order[place]] = place;
    std::set<size_t> ready;  // places in the engine's order
    for (size_t i = 0; i < share.size(); ++i)
        if (waitingOn[i] == 0) ready.insert(placeOf[i]);
    std::vector<bool> built(share.size(), false);
    const auto ended = [&](size_t i) { return i >= built.size() || built[i]; };
    std::set<std::pair<double, size_t>> running;
    AgentRun run;
    double now = 0;
    while (true) {
        rule.DropReservations();
        for (auto next = ready.begin(); next != ready.end() && running.size() < static_cast<size_t>(lanes);) {
            const size_t i = order[*next];
            if (const std::optional<SharingConflict> conflict = rule.WhyNotBesideRunning(i, ended)) {
                if (conflict->kind != SharingConflict::Kind::CycleMember) rule.Reserve(i);
                ++next;
                continue;
            }
            next = ready.erase(next);
            rule.Take(i);
            running.insert({now + facts.seconds[share[i]], i});
            run.startOrder.push_back(share[i]);
        }
        if (running.empty()) break;
        const auto [end, i] = *running.begin();
        running.erase(running.begin());
        now = end;
        rule.GiveBack(i);
        built[i] = true;
        // A control just built is newer than its cache; a user that ended wrote it.
        if (loadedAsControl[i]) rule.SetCacheWritten(i, false);
        for (size_t control : needs[i].controlsLoaded) rule.SetCacheWritten(control, true);
        for (size_t user : usersOf[i])
            if (--waitingOn[user] == 0) ready.insert(placeOf[user]);
    }
    run.seconds = now;
    return run;
}

// A job while the cut is made: the agent it was cut on, its units, and its
// place in the order the jobs started in.
struct CutJob {
    int agent = 0;
    std::vector<size_t> units;
    size_t opened = 0;
};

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
std::vector<CutJob> Merge(const std::vector<CutJob>& jobs, const std::vector<size_t>& into,
                          const Units& units, std::vector<size_t>& jobOfUnit) {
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
// become one, two that do not wait for each other, directly or not (so the
// merge makes no circle that would pull more jobs in), preferring two of one
// agent that opened closest together (the same agent's run, joined back).
std::vector<CutJob> KeepNeedsWithin(std::vector<CutJob> jobs, size_t most, const Units& units,
                                    std::vector<size_t>& jobOfUnit) {
    while (true) {
        const std::vector<std::vector<size_t>> needs = NeedsOf(jobs, units, jobOfUnit);
        size_t over = kNone;
        for (size_t j = 0; j < jobs.size() && over == kNone; ++j)
            if (needs[j].size() > most) over = j;
        if (over == kNone) return jobs;
        // What each job waits for, directly or not; every job comes after what it needs.
        const size_t words = (jobs.size() + 63) / 64;
        std::vector<std::vector<std::uint64_t>> before(jobs.size(), std::vector<std::uint64_t>(words, 0));
        for (size_t j = 0; j < jobs.size(); ++j) {
            for (size_t need : needs[j]) {
                before[j][need / 64] |= std::uint64_t{1} << (need % 64);
                for (size_t w = 0; w < words; ++w) before[j][w] |= before[need][w];
            }
        }
        auto waits = [&](size_t job, size_t on) { return (before[job][on / 64] >> (on % 64)) & 1; };
        const std::vector<size_t>& need = needs[over];
        size_t first = kNone, second = kNone;
        std::pair<int, size_t> best{2, kNone};  // other agents, then how far apart they opened
        for (size_t a = 0; a < need.size(); ++a) {
            for (size_t b = a + 1; b < need.size(); ++b) {
                const CutJob& one = jobs[need[a]];
                const CutJob& other = jobs[need[b]];
                if (waits(need[a], need[b]) || waits(need[b], need[a])) continue;
                const size_t apart =
                    one.opened > other.opened ? one.opened - other.opened : other.opened - one.opened;
                const std::pair<int, size_t> how{one.agent == other.agent ? 0 : 1, apart};
                if (how < best) {
                    best = how;
                    first = need[a];
                    second = need[b];
                }
            }
        }
        if (first == kNone) {
            // They all wait on one another in a line: the two last of it.
            first = need[need.size() - 2];
            second = need[need.size() - 1];
        }
        std::vector<size_t> into(jobs.size());
        for (size_t j = 0; j < jobs.size(); ++j) into[j] = j;
        into[std::max(first, second)] = std::min(first, second);
        jobs = Merge(jobs, into, units, jobOfUnit);
    }
}

// The cut in waves: a unit's wave is the length of the longest chain of
// units below it, so a wave's units use only earlier waves' outputs and each
// wave is one job on every agent. A unit that nothing uses may go into any
// wave from its own on: the one it lengthens least. The waves from `band` on
// are one: there the units that use one another go into one job together,
// which spares a job's cost on every wave where the tree is too narrow to fill
// the agents. Within a wave the longest first, each to the agent it keeps
// shortest, counting its seconds twice where it writes a file that one already
// there writes.
std::vector<CutJob> CutInWaves(const BuildPlan& plan, const Units& units, int agents, int lanes, size_t band,
                               std::vector<size_t>& jobOfUnit) {
    const std::vector<Unit>& all = units.all();
    std::vector<size_t> wave(all.size(), 0);
    size_t waves = 1;
    for (size_t u = 0; u < all.size(); ++u) {
        for (size_t input : all[u].inputs) wave[u] = std::max(wave[u], wave[input] + 1);
        waves = std::max(waves, wave[u] + 1);
    }
    const double width = static_cast<double>(agents) * lanes;
    std::vector<double> work(waves, 0), longest(waves, 0);
    std::vector<size_t> free;
    for (size_t u = 0; u < all.size(); ++u) {
        if (all[u].users.empty()) {
            free.push_back(u);
            continue;
        }
        work[wave[u]] += all[u].seconds;
        longest[wave[u]] = std::max(longest[wave[u]], all[u].seconds);
    }
    std::stable_sort(free.begin(), free.end(),
                     [&](size_t a, size_t b) { return all[a].seconds > all[b].seconds; });
    auto length = [&](size_t w, double more) {
        return std::max((work[w] + more) / width, std::max(longest[w], more));
    };
    for (size_t u : free) {
        size_t best = wave[u];
        double growth = std::numeric_limits<double>::infinity();
        for (size_t w = wave[u]; w < waves; ++w) {
            const double grows = length(w, all[u].seconds) - length(w, 0);
            if (grows < growth) {
                growth = grows;
                best = w;
            }
        }
        wave[u] = best;
        work[best] += all[u].seconds;
        longest[best] = std::max(longest[best], all[u].seconds);
    }
    band = std::min(band, waves - 1);
    for (size_t& w : wave) w = std::min(w, band);

    // The groups that go to one agent: a unit each, but in the band the units
    // that use one another, directly or not, together.
    std::vector<size_t> groupOf(all.size());
    for (size_t u = 0; u < all.size(); ++u) groupOf[u] = u;
    auto root = [&](size_t u) {
        while (groupOf[u] != u) u = groupOf[u] = groupOf[groupOf[u]];
        return u;
    };
    for (size_t u = 0; u < all.size(); ++u) {
        if (wave[u] != band) continue;
        for (size_t input : all[u].inputs) {
            if (wave[input] != band) continue;
            const size_t a = root(u), b = root(input);
            if (a != b) groupOf[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<std::vector<size_t>> members(all.size());
    std::vector<double> groupSeconds(all.size(), 0), groupLongest(all.size(), 0);
    for (size_t u = 0; u < all.size(); ++u) {
        members[root(u)].push_back(u);
        groupSeconds[root(u)] += all[u].seconds;
        groupLongest[root(u)] = std::max(groupLongest[root(u)], all[u].seconds);
    }
    std::vector<std::vector<size_t>> inWave(band + 1);
    for (size_t g = 0; g < all.size(); ++g)
        if (!members[g].empty()) inWave[wave[g]].push_back(g);
    std::vector<CutJob> jobs;
    jobOfUnit.assign(all.size(), kNone);
    for (std::vector<size_t>& groups : inWave) {
        std::stable_sort(groups.begin(), groups.end(),
                         [&](size_t a, size_t b) { return groupSeconds[a] > groupSeconds[b]; });
        // An agent's wave takes its lanes' share of its seconds, or the
        // seconds of the builds that write one file, whichever is longer.
        std::vector<double> load(static_cast<size_t>(agents), 0), span(static_cast<size_t>(agents), 0);
        std::vector<std::map<std::uint32_t, double>> written(static_cast<size_t>(agents));
        std::vector<size_t> jobOfAgent(static_cast<size_t>(agents), kNone);
        for (size_t g : groups) {
            std::vector<std::uint32_t> files;
            for (size_t u : members[g])
                for (size_t member : all[u].members)
                    files.insert(files.end(), plan.projects[member].sharedWrites.begin(),
                                 plan.projects[member].sharedWrites.end());
            SortUniqueFiles(files);
            const double seconds = groupSeconds[g];
            size_t best = 0;
            std::pair<double, double> bestSpan{std::numeric_limits<double>::infinity(), 0};
            for (size_t a = 0; a < load.size(); ++a) {
                double after = std::max(span[a], std::max((load[a] + seconds) / lanes, groupLongest[g]));
                for (std::uint32_t file : files) {
                    const auto held = written[a].find(file);
                    if (held != written[a].end()) after = std::max(after, held->second + seconds);
                }
                const std::pair<double, double> how{after, load[a]};
                if (how < bestSpan) {
                    bestSpan = how;
                    best = a;
                }
            }
            span[best] = bestSpan.first;
            load[best] += seconds;
            for (std::uint32_t file : files) written[best][file] += seconds;
            if (jobOfAgent[best] == kNone) {
                jobOfAgent[best] = jobs.size();
                CutJob job;
                job.agent = static_cast<int>(best);
                job.opened = jobs.size();
                jobs.push_back(job);
            }
            for (size_t u : members[g]) {
                jobs[jobOfAgent[best]].units.push_back(u);
                jobOfUnit[u] = jobOfAgent[best];
            }
        }
    }
    return jobs;
}

// How the cut as the run goes decides to end a job.
struct CutRule {
    int idleLanes = 1;         // an agent ends its job once this many lanes find nothing they may build
    bool endProducers = true;  // and asks the jobs that built what the waiting project uses to end too
    bool homes = false;        // each agent builds the units of its share first
    bool onlyHomes = false;    // and nothing else
};

// A share of the units for each agent, of about equal seconds, that keeps
// what uses one another together: each unit goes where most of the units it
// uses and that use it are, while that agent's share has room; a few rounds,
// since a unit placed early sees only some of its neighbours.
std::vector<int> HomeAgents(const Units& units, int agents) {
    const std::vector<Unit>& all = units.all();
    double total = 0;
    for (const Unit& unit : all) total += unit.seconds;
    const double room = total / agents * 1.05;
    // First the units in the order a walk over what uses what reaches them,
    // one part of the graph after another, cut into K stretches of equal
    // seconds; then each unit moved to where its neighbours are.
    std::vector<size_t> walk;
    std::vector<bool> reached(all.size(), false);
    for (size_t seed = 0; seed < all.size(); ++seed) {
        if (reached[seed]) continue;
        reached[seed] = true;
        walk.push_back(seed);
        for (size_t next = walk.size() - 1; next < walk.size(); ++next) {
            const Unit& unit = all[walk[next]];
            for (const std::vector<size_t>* neighbours : {&unit.inputs, &unit.users}) {
                for (size_t neighbour : *neighbours) {
                    if (reached[neighbour]) continue;
                    reached[neighbour] = true;
                    walk.push_back(neighbour);
                }
            }
        }
    }
    std::vector<int> home(all.size(), -1);
    std::vector<double> load(static_cast<size_t>(agents), 0);
    std::vector<double> score(static_cast<size_t>(agents), 0);
    {
        double done = 0;
        for (size_t u : walk) {
            const int agent = std::min(agents - 1, static_cast<int>(done / (total / agents)));
            home[u] = agent;
            load[static_cast<size_t>(agent)] += all[u].seconds;
            done += all[u].seconds;
        }
    }
    for (int round = 0; round < 3; ++round) {
        for (size_t u = 0; u < all.size(); ++u) {
            if (home[u] >= 0) load[static_cast<size_t>(home[u])] -= all[u].seconds;
            std::fill(score.begin(), score.end(), 0.0);
            for (size_t input : all[u].inputs)
                if (home[input] >= 0) score[static_cast<size_t>(home[input])] += 1;
            for (size_t user : all[u].users)
                if (home[user] >= 0) score[static_cast<size_t>(home[user])] += 1;
            int best = -1;
            for (int a = 0; a < agents; ++a) {
                const size_t i = static_cast<size_t>(a);
                if (load[i] + all[u].seconds > room && load[i] > 0) continue;
                if (best < 0 || score[i] > score[static_cast<size_t>(best)] ||
                    (score[i] == score[static_cast<size_t>(best)] &&
                     load[i] < load[static_cast<size_t>(best)]))
                    best = a;
            }
            if (best < 0) best = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
            home[u] = best;
            load[static_cast<size_t>(best)] += all[u].seconds;
        }
    }
    return home;
}

// The cut decided as the run goes, the way jobs behave on a CI server: a job
// may build only what uses outputs of its own or of jobs that ended before it
// started. An agent whose lanes find nothing they may build while a project
// is ready but waits for outputs its job cannot have ends its job, the jobs
// holding those outputs end too, and a new job starts once an agent is free
// and something may be built. The first job of an agent starts at once.
std::vector<CutJob> CutAsItRuns(const BuildPlan& plan, const Units& units, int agents, int lanes,
                                double overhead, const CutRule& rule, size_t mostNeeds,
                                std::vector<size_t>& jobOfUnit) {
    const std::vector<Unit>& all = units.all();
    const std::vector<int> home = rule.homes ? HomeAgents(units, agents) : std::vector<int>(all.size(), -1);
    auto mine = [&](size_t u, size_t a) { return home[u] < 0 || home[u] == static_cast<int>(a); };
    const size_t count = all.size();
    constexpr double kNever = std::numeric_limits<double>::infinity();
    std::vector<CutJob> jobs;
    std::vector<double> jobOpen, jobEnd;
    std::vector<std::set<size_t>> jobNeeds;
    jobOfUnit.assign(count, kNone);
    std::vector<size_t> waiting(count);
    std::set<std::pair<double, size_t>> ready;  // minus the rank, so the highest comes first
    for (size_t u = 0; u < count; ++u) {
        waiting[u] = all[u].inputs.size();
        if (waiting[u] == 0) ready.insert({-all[u].rank, u});
    }
    std::vector<std::vector<std::uint32_t>> filesOf(count);
    for (size_t u = 0; u < count; ++u) {
        for (size_t member : all[u].members)
            filesOf[u].insert(filesOf[u].end(), plan.projects[member].sharedWrites.begin(),
                              plan.projects[member].sharedWrites.end());
    }
    struct Agent {
        size_t job = kNone;
        double buildFrom = 0;
        bool ending = false;
        int running = 0;
        std::map<std::uint32_t, int> writers;
    };
    std::vector<Agent> agent(static_cast<size_t>(agents));
    std::set<std::tuple<double, size_t, size_t>> running;  // end, agent, unit
    size_t finished = 0;
    double now = 0;
    auto open = [&](size_t a, double at) {
        agent[a].job = jobs.size();
        agent[a].buildFrom = at + overhead;
        agent[a].ending = false;
        CutJob job;
        job.agent = static_cast<int>(a);
        job.opened = jobs.size();
        jobs.push_back(job);
        jobOpen.push_back(at);
        jobEnd.push_back(kNever);
        jobNeeds.emplace_back();
    };
    // Within the limit of needs where it can: a unit that would take its job
    // past it waits for a job that needs fewer.
    auto mayUse = [&](size_t u, size_t job, double openedAt) {
        size_t more = 0;
        for (size_t input : all[u].inputs) {
            const size_t from = jobOfUnit[input];
            if (from == job) continue;
            if (jobEnd[from] > openedAt) return false;
            if (job == kNone || !jobNeeds[job].count(from)) ++more;
        }
        if (mostNeeds == 0) return true;
        return (job == kNone ? 0 : jobNeeds[job].size()) + more <= mostNeeds;
    };
    while (finished < count) {
        for (size_t a = 0; a < agent.size(); ++a) {
            if (agent[a].job != kNone && agent[a].ending && agent[a].running == 0) {
                jobEnd[agent[a].job] = now;
                agent[a].job = kNone;
                agent[a].ending = false;
            }
        }
        for (size_t a = 0; a < agent.size(); ++a) {
            if (agent[a].job != kNone) continue;
            for (const auto& [rank, u] : ready) {
                if ((!rule.onlyHomes || mine(u, a)) && mayUse(u, kNone, now)) {
                    open(a, now);
                    break;
                }
            }
        }
        for (size_t a = 0; a < agent.size(); ++a) {
            Agent& here = agent[a];
            if (here.job == kNone || here.ending || now < here.buildFrom) continue;
            int free = lanes - here.running;
            size_t blocked = kNone;
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1 && (rule.onlyHomes || !rule.homes)) break;
                for (auto next = ready.begin(); next != ready.end() && free > 0;) {
                    const size_t u = next->second;
                    if (pass == 0 && !mine(u, a)) {
                        ++next;
                        continue;
                    }
                    if (!mayUse(u, here.job, jobOpen[here.job])) {
                        if (blocked == kNone) blocked = u;
                        ++next;
                        continue;
                    }
                    const bool shares =
                        std::any_of(filesOf[u].begin(), filesOf[u].end(), [&](std::uint32_t file) {
                            const auto held = here.writers.find(file);
                            return held != here.writers.end() && held->second > 0;
                        });
                    if (shares) {
                        ++next;
                        continue;
                    }
                    next = ready.erase(next);
                    --free;
                    ++here.running;
                    for (std::uint32_t file : filesOf[u]) ++here.writers[file];
                    jobOfUnit[u] = here.job;
                    jobs[here.job].units.push_back(u);
                    for (size_t input : all[u].inputs)
                        if (jobOfUnit[input] != here.job) jobNeeds[here.job].insert(jobOfUnit[input]);
                    running.insert({now + all[u].seconds, a, u});
                }
            }
            if (blocked == kNone || free < std::min(rule.idleLanes, lanes)) continue;
            here.ending = true;
            if (!rule.endProducers) continue;
            for (size_t input : all[blocked].inputs) {
                const size_t from = jobOfUnit[input];
                if (from != here.job && jobEnd[from] == kNever)
                    agent[static_cast<size_t>(jobs[from].agent)].ending = true;
            }
        }
        double next = kNever;
        if (!running.empty()) next = std::get<0>(*running.begin());
        for (const Agent& a : agent)
            if (a.job != kNone && !a.ending && a.buildFrom > now) next = std::min(next, a.buildFrom);
        bool drained = false;
        for (const Agent& a : agent) drained = drained || (a.job != kNone && a.ending && a.running == 0);
        if (drained) continue;
        if (next == kNever) {
            // Every open job idles with nothing it may build: they end, and
            // what waits for them goes into the next.
            bool ended = false;
            for (Agent& a : agent) {
                if (a.job != kNone) {
                    a.ending = true;
                    ended = true;
                }
            }
            if (!ended) break;
            continue;
        }
        now = next;
        while (!running.empty() && std::get<0>(*running.begin()) <= now) {
            const auto [end, a, u] = *running.begin();
            running.erase(running.begin());
            --agent[a].running;
            for (std::uint32_t file : filesOf[u]) --agent[a].writers[file];
            ++finished;
            for (size_t user : all[u].users)
                if (--waiting[user] == 0) ready.insert({-all[user].rank, user});
        }
    }
    std::erase_if(jobs, [](const CutJob& job) { return job.units.empty(); });
    if (finished < count) return {};
    std::vector<size_t> renumber(jobOpen.size(), kNone);
    for (size_t j = 0; j < jobs.size(); ++j) renumber[jobs[j].opened] = j;
    for (size_t& job : jobOfUnit) job = renumber[job];
    for (size_t j = 0; j < jobs.size(); ++j) jobs[j].opened = j;
    return jobs;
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
