// The units of a cut: what goes to one agent and one job together (a cycle,
// an output outside the checkout with its users), found as the strongly
// connected parts of what uses what.
#include <algorithm>
#include <utility>

#include "plan/agent_jobs_parts.h"

namespace lumbrel::agent_jobs {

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

Units::Units(const BuildPlan& plan, const AgentJobsOptions& options, const std::vector<double>& seconds) {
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

}  // namespace lumbrel::agent_jobs
