// The cuts of a plan into jobs: in waves (with its band) and as the run
// goes (by a `CutRule`, with each agent's home share of the units).
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "plan/agent_jobs_parts.h"

namespace lumbrel::agent_jobs {

namespace {

void SortUniqueFiles(std::vector<std::uint32_t>& files) {
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
}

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

}  // namespace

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

}  // namespace lumbrel::agent_jobs
