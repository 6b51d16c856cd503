// The simulation of one agent's job as the engine runs it, by the plan
// layer's sharing rule, so that the cut's figures follow the engine.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "plan/agent_jobs_parts.h"
#include "plan/sharing_rule.h"

namespace lumbrel::agent_jobs {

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
                const auto [number, added] =
                    otherJobsControl.emplace(control, share.size() + otherJobsControl.size());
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

}  // namespace lumbrel::agent_jobs
