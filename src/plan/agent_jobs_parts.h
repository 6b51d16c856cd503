// The parts of `PlanAgentJobs` that must see one another's types: the units
// a cut keeps whole, the simulation of one agent's job, the cuts and the
// merging of jobs. Internal to the plan layer and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "plan/agent_jobs.h"
#include "plan/build_plan.h"

namespace lumbrel::agent_jobs {

inline constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Strongly connected parts of a graph (edges from a node to what it uses),
// each part's nodes ascending, every part after the parts it uses.
std::vector<std::vector<size_t>> Components(const std::vector<std::vector<size_t>>& edges);

void SortUnique(std::vector<size_t>& values);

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
    Units(const BuildPlan& plan, const AgentJobsOptions& options, const std::vector<double>& seconds);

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
    std::vector<size_t> engineRank;              // per plan position: its place in the engine's order
    std::vector<std::optional<size_t>> cycleOf;  // per plan position: the plan's cycle it is a member of
};

PlanFacts FactsOf(const BuildPlan& plan, const std::vector<double>& seconds, int lanes);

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
AgentRun SimulateAgent(const PlanFacts& facts, std::vector<size_t> share, int lanes);

// A job while the cut is made: the agent it was cut on, its units, and its
// place in the order the jobs started in.
struct CutJob {
    int agent = 0;
    std::vector<size_t> units;
    size_t opened = 0;
};

// The jobs each job needs: those that built a unit its units use.
std::vector<std::vector<size_t>> NeedsOf(const std::vector<CutJob>& jobs, const Units& units,
                                         const std::vector<size_t>& jobOfUnit);

// Jobs merged by `into` (per job: the job it becomes part of), then whatever
// waits in a circle merged too; the result in an order where every job comes
// after the jobs it needs, ties by the earliest opened.
std::vector<CutJob> Merge(const std::vector<CutJob>& jobs, const std::vector<size_t>& into,
                          const Units& units, std::vector<size_t>& jobOfUnit);

// Jobs merged until none needs more than `most` others: two jobs it needs
// become one, two that do not wait for each other, directly or not (so the
// merge makes no circle that would pull more jobs in), preferring two of one
// agent that opened closest together (the same agent's run, joined back).
std::vector<CutJob> KeepNeedsWithin(std::vector<CutJob> jobs, size_t most, const Units& units,
                                    std::vector<size_t>& jobOfUnit);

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
                               std::vector<size_t>& jobOfUnit);

// How the cut as the run goes decides to end a job.
struct CutRule {
    int idleLanes = 1;         // an agent ends its job once this many lanes find nothing they may build
    bool endProducers = true;  // and asks the jobs that built what the waiting project uses to end too
    bool homes = false;        // each agent builds the units of its share first
    bool onlyHomes = false;    // and nothing else
};

// The cut decided as the run goes, the way jobs behave on a CI server: a job
// may build only what uses outputs of its own or of jobs that ended before it
// started. An agent whose lanes find nothing they may build while a project
// is ready but waits for outputs its job cannot have ends its job, the jobs
// holding those outputs end too, and a new job starts once an agent is free
// and something may be built. The first job of an agent starts at once.
std::vector<CutJob> CutAsItRuns(const BuildPlan& plan, const Units& units, int agents, int lanes,
                                double overhead, const CutRule& rule, size_t mostNeeds,
                                std::vector<size_t>& jobOfUnit);

}  // namespace lumbrel::agent_jobs
