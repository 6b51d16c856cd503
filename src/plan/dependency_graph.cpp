#include "plan/dependency_graph.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>

#include "toolkit/paths.h"

namespace lumbrel {

namespace {

using Producers = std::unordered_map<std::wstring, std::vector<size_t>>;

void AddAll(std::vector<size_t>& to, const Producers& producers, const std::wstring& key) {
    const auto found = producers.find(key);
    if (found != producers.end()) to.insert(to.end(), found->second.begin(), found->second.end());
}

// Strongly connected components (Tarjan's, without recursion: a long chain must
// not run out of stack). Each component's members ascending.
std::vector<std::vector<size_t>> Components(const DependencyGraph& graph) {
    const size_t count = graph.size();
    constexpr size_t kUnvisited = static_cast<size_t>(-1);
    std::vector<size_t> index(count, kUnvisited), lowLink(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<size_t> stack;
    std::vector<std::vector<size_t>> components;
    size_t next = 0;
    struct Frame {
        size_t node;
        size_t edge;
    };
    std::vector<Frame> calls;
    for (size_t root = 0; root < count; ++root) {
        if (index[root] != kUnvisited) continue;
        calls.push_back({root, 0});
        index[root] = lowLink[root] = next++;
        stack.push_back(root);
        onStack[root] = true;
        while (!calls.empty()) {
            Frame& frame = calls.back();
            const size_t node = frame.node;
            if (frame.edge < graph[node].size()) {
                const size_t target = graph[node][frame.edge++];
                if (index[target] == kUnvisited) {
                    index[target] = lowLink[target] = next++;
                    stack.push_back(target);
                    onStack[target] = true;
                    calls.push_back({target, 0});
                } else if (onStack[target]) {
                    lowLink[node] = std::min(lowLink[node], index[target]);
                }
                continue;
            }
            if (lowLink[node] == index[node]) {
                std::vector<size_t> component;
                size_t member;
                do {
                    member = stack.back();
                    stack.pop_back();
                    onStack[member] = false;
                    component.push_back(member);
                } while (member != node);
                std::sort(component.begin(), component.end());
                components.push_back(std::move(component));
            }
            calls.pop_back();
            if (!calls.empty()) {
                const size_t caller = calls.back().node;
                lowLink[caller] = std::min(lowLink[caller], lowLink[node]);
            }
        }
    }
    return components;
}

}  // namespace

ReferenceResolver::ReferenceResolver(const std::vector<std::wstring>& fullPaths,
                                     const std::vector<ProjectFile>& files) {
    ownOutput_.reserve(fullPaths.size());
    for (size_t i = 0; i < fullPaths.size(); ++i) {
        projectByPath_.emplace(FoldCase(ResolvePath({}, fullPaths[i])), i);
        ownOutput_.push_back(FoldCase(files[i].outputPath));
        if (files[i].outputPath.empty()) continue;
        byOutputPath_[FoldCase(files[i].outputPath)].push_back(i);
        byOutputName_[FoldCase(FileNameOf(files[i].outputPath))].push_back(i);
    }
}

std::vector<size_t> ReferenceResolver::ProducersOf(size_t referrer, const ProjectReference& reference) const {
    std::vector<size_t> producers;
    // A reference to what the project itself produces is to itself, not to the
    // other producers of that name: variants that each keep a reference to their
    // own DLL are no cycle.
    const std::wstring& own = ownOutput_[referrer];
    const auto addByName = [&](const std::wstring& name) {
        if (!own.empty() && name == FileNameOf(own)) {
            producers.push_back(referrer);
        } else {
            AddAll(producers, byOutputName_, name);
        }
    };
    switch (reference.kind) {
        case ProjectReference::Kind::Project: {
            const auto found = projectByPath_.find(FoldCase(reference.fullPath));
            if (found != projectByPath_.end()) producers.push_back(found->second);
            break;
        }
        case ProjectReference::Kind::TypeLibrary: {
            // The written path is often another machine's (D:\Projects\...): when
            // it names no output of the selection, the file name decides. The
            // resolved path's name is the long one where the file is here.
            const std::wstring path = FoldCase(reference.fullPath);
            if (!own.empty() && path == own) {
                producers.push_back(referrer);
                break;
            }
            AddAll(producers, byOutputPath_, path);
            if (producers.empty()) addByName(FoldCase(FileNameOf(reference.fullPath)));
            break;
        }
        case ProjectReference::Kind::Control:
            addByName(FoldCase(reference.written));
            break;
    }
    return producers;
}

DependencyGraph MakeDependencyGraph(const ReferenceResolver& resolver, const std::vector<ProjectFile>& files) {
    DependencyGraph graph(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<size_t>& edges = graph[i];
        for (const ProjectReference& reference : files[i].references) {
            const std::vector<size_t> producers = resolver.ProducersOf(i, reference);
            edges.insert(edges.end(), producers.begin(), producers.end());
        }
        std::erase(edges, i);
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }
    return graph;
}

GraphOrder OrderByDependencies(const DependencyGraph& graph) {
    const std::vector<std::vector<size_t>> components = Components(graph);
    std::vector<size_t> componentOf(graph.size());
    for (size_t c = 0; c < components.size(); ++c) {
        for (size_t member : components[c]) componentOf[member] = c;
    }
    // Per component: how many components it still waits on, and who waits on it.
    std::vector<size_t> waiting(components.size(), 0);
    std::vector<std::vector<size_t>> waiters(components.size());
    for (size_t c = 0; c < components.size(); ++c) {
        std::vector<size_t> needs;
        for (size_t member : components[c]) {
            for (size_t target : graph[member]) {
                if (componentOf[target] != c) needs.push_back(componentOf[target]);
            }
        }
        std::sort(needs.begin(), needs.end());
        needs.erase(std::unique(needs.begin(), needs.end()), needs.end());
        waiting[c] = needs.size();
        for (size_t need : needs) waiters[need].push_back(c);
    }
    // Of the components whose dependencies are all placed, the one earliest in the list goes next.
    using Entry = std::pair<size_t, size_t>;  // first member's list index, component
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> ready;
    for (size_t c = 0; c < components.size(); ++c) {
        if (waiting[c] == 0) ready.push({components[c].front(), c});
    }
    GraphOrder result;
    result.order.reserve(graph.size());
    while (!ready.empty()) {
        const size_t c = ready.top().second;
        ready.pop();
        result.order.insert(result.order.end(), components[c].begin(), components[c].end());
        if (components[c].size() > 1) result.cycles.push_back(components[c]);
        for (size_t waiter : waiters[c]) {
            if (--waiting[waiter] == 0) ready.push({components[waiter].front(), waiter});
        }
    }
    return result;
}

}  // namespace lumbrel
