// The merging of a cut's jobs: the jobs each needs, jobs joined with what
// then waits in a circle, and the limit of needs a CI server sets.
#include <algorithm>
#include <set>
#include <utility>

#include "plan/agent_jobs_parts.h"

namespace lumbrel::agent_jobs {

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

}  // namespace lumbrel::agent_jobs
