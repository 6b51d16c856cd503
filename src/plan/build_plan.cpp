#include "plan/build_plan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "plan/dependency_graph.h"
#include "plan/up_to_date.h"
#include "toolkit/paths.h"
#include "toolkit/services.h"
#include "toolkit/type_library.h"

namespace lumbrel {

namespace {

// The plan's yield to the window: at most once every kPlanYieldMs by the
// services' clock, which costs nothing to read.
class PlanYield {
public:
    explicit PlanYield(Services* services) : services_(services), last_(services ? services->TickCount() : 0) {}

    void operator()() {
        if (!services_ || services_->TickCount() - last_ < kPlanYieldMs) return;
        services_->YieldToMessageLoop();
        last_ = services_->TickCount();
    }

private:
    Services* services_;
    std::uint32_t last_;
};

std::vector<ProjectFile> ReadAll(const std::vector<std::wstring>& fullPaths, PlanYield& yield) {
    std::vector<ProjectFile> files;
    files.reserve(fullPaths.size());
    for (const std::wstring& path : fullPaths) {
        files.push_back(ReadProjectFile(path));
        yield();
    }
    return files;
}

struct Verdicts {
    std::vector<bool> upToDate;
    // A Dependency reason's dependency is a list index here.
    std::vector<BuildReason> reasons;
};

// Which projects (by list index) are up to date, and why the others are not.
// The graph order visits a project after everything it depends on, and a
// cycle's members one after another: a cycle is up to date only as a whole.
Verdicts UpToDate(const std::vector<std::wstring>& fullPaths, const std::vector<ProjectFile>& files,
                  const DependencyGraph& graph, const GraphOrder& order, const std::wstring& buildStatePath,
                  PlanYield& yield) {
    const size_t count = fullPaths.size();
    const BuildNotes notes = buildStatePath.empty() ? BuildNotes{} : ReadBuildState(buildStatePath);
    FileTimes times;
    std::vector<std::optional<FILETIME>> output(count);
    Verdicts verdicts{std::vector<bool>(count, false), std::vector<BuildReason>(count)};
    for (size_t i = 0; i < count; ++i) {
        OwnFilesVerdict own = JudgeOwnFiles(fullPaths[i], files[i], times, notes.Find(fullPaths[i]));
        output[i] = own.output;
        verdicts.reasons[i] = std::move(own.reason);
        yield();
    }

    constexpr size_t kNoCycle = static_cast<size_t>(-1);
    std::vector<size_t> cycleOf(count, kNoCycle);
    for (size_t c = 0; c < order.cycles.size(); ++c) {
        for (size_t member : order.cycles[c]) cycleOf[member] = c;
    }
    std::vector<bool>& upToDate = verdicts.upToDate;
    std::vector<bool> visited(count, false);
    const auto ownVerdict = [&](size_t i) {
        if (!output[i]) return false;
        std::optional<size_t> newer;
        for (size_t dependency : graph[i]) {
            // The members of a cycle cannot each be newer than the others: within
            // a cycle only each member's own files count, and the cycle's verdict.
            if (cycleOf[i] != kNoCycle && cycleOf[dependency] == cycleOf[i]) continue;
            if (!upToDate[dependency]) {
                verdicts.reasons[i] = {BuildReason::Kind::Dependency, {}, dependency};
                return false;
            }
            if (CompareFileTime(&*output[i], &*output[dependency]) < 0 &&
                (!newer || CompareFileTime(&*output[*newer], &*output[dependency]) < 0))
                newer = dependency;
        }
        if (newer) {
            verdicts.reasons[i] = {BuildReason::Kind::NewerInput, files[*newer].outputPath, 0};
            return false;
        }
        return true;
    };
    for (size_t i : order.order) {
        if (visited[i]) continue;
        if (cycleOf[i] == kNoCycle) {
            upToDate[i] = ownVerdict(i);
            visited[i] = true;
            continue;
        }
        const std::vector<size_t>& cycle = order.cycles[cycleOf[i]];
        std::optional<size_t> firstBuilt;
        for (size_t member : cycle) {
            if (!ownVerdict(member) && !firstBuilt) firstBuilt = member;
        }
        for (size_t member : cycle) {
            upToDate[member] = !firstBuilt;
            visited[member] = true;
            // Current by its own files, built for the cycle's sake.
            if (firstBuilt && verdicts.reasons[member].kind == BuildReason::Kind::None && member != *firstBuilt)
                verdicts.reasons[member] = {BuildReason::Kind::Dependency, {}, *firstBuilt};
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (upToDate[i]) verdicts.reasons[i] = {};
    }
    return verdicts;
}

std::vector<BuildPlan::SharedOutput> SharedOutputs(const std::vector<PlannedProject>& projects) {
    std::map<std::wstring, size_t> groupOf;
    std::vector<BuildPlan::SharedOutput> groups;
    for (size_t position = 0; position < projects.size(); ++position) {
        if (projects[position].outputPath.empty()) continue;
        const std::wstring name = FileNameOf(projects[position].outputPath);
        const auto [found, added] = groupOf.emplace(FoldCase(name), groups.size());
        if (added) groups.push_back({name, {}});
        groups[found->second].producers.push_back(position);
    }
    std::erase_if(groups, [](const BuildPlan::SharedOutput& group) { return group.producers.size() < 2; });
    return groups;
}

// The references naming a type library, each with the producers (by plan
// position) among the project's dependencies: a later member of its own cycle
// is not built before it, so there is nothing to compare with.
std::vector<CheckedReference> LibraryReferences(size_t referrer, const ProjectFile& file,
                                                const ReferenceResolver& resolver,
                                                const std::vector<size_t>& positionOf,
                                                const std::vector<size_t>& dependencies) {
    std::vector<CheckedReference> checked;
    for (const ProjectReference& reference : file.references) {
        if (!reference.library) continue;
        CheckedReference entry{*reference.library, reference.libraryWritten, {}};
        for (size_t producer : resolver.ProducersOf(referrer, reference)) {
            const size_t at = positionOf[producer];
            if (std::binary_search(dependencies.begin(), dependencies.end(), at) &&
                std::find(entry.producers.begin(), entry.producers.end(), at) == entry.producers.end()) {
                entry.producers.push_back(at);
            }
        }
        if (!entry.producers.empty()) checked.push_back(std::move(entry));
    }
    return checked;
}

// The lines of references to a project it depends on that name a library the
// plan cannot read: what the check passes over.
std::vector<std::wstring> UnreadableReferences(size_t referrer, const ProjectFile& file,
                                               const ReferenceResolver& resolver,
                                               const std::vector<size_t>& positionOf,
                                               const std::vector<size_t>& dependencies) {
    std::vector<std::wstring> lines;
    for (const ProjectReference& reference : file.references) {
        if (reference.unreadableLine.empty()) continue;
        for (size_t producer : resolver.ProducersOf(referrer, reference)) {
            if (std::binary_search(dependencies.begin(), dependencies.end(), positionOf[producer])) {
                lines.push_back(reference.unreadableLine);
                break;
            }
        }
    }
    return lines;
}

bool IsControl(const ProjectFile& file) {
    return FoldCase(file.type) == L"CONTROL" || FoldCase(file.outputPath).ends_with(L".OCX");
}

// What the file system says a folder is, as a key for the files in it: its
// volume and file index, so that one folder reached by two spellings (another
// drive letter through subst or a mapped drive, a link) is one folder; its
// folded long path where it cannot be opened (not made yet). One look per
// distinct spelling, however many projects build into it.
class FolderKeys {
public:
    const std::wstring& Of(const std::wstring& folder) {
        const auto [found, added] = keys_.emplace(FoldCase(folder), std::wstring());
        if (added) {
            if (const std::optional<FileIdentity> identity = IdentifyFile(folder)) {
                found->second = L"<" + std::to_wstring(identity->volumeSerial) + L":" +
                                std::to_wstring(identity->indexHigh) + L":" + std::to_wstring(identity->indexLow) +
                                L">\\";
            } else {
                found->second = found->first;
            }
        }
        return found->second;
    }

private:
    std::unordered_map<std::wstring, std::wstring> keys_;
};

struct Writes {
    // Per project (by list index), its numbers, ascending.
    std::vector<std::vector<std::uint32_t>> byProject;
    // Per number, the file's full path as the first project to write it spells it.
    std::vector<std::wstring> files;
};

// Per project (by list index), the files its build writes that another
// project's build writes too, numbered 0, 1, ... The IDE writes NAME.OBJ for
// every item into the output folder (beside the project file when no output
// is named) and, for a DLL, a control or an ActiveX EXE, NAME.exp and NAME.lib
// beside the output; the last two always together, so one number stands for both.
Writes SharedWrites(const std::vector<std::wstring>& fullPaths, const std::vector<ProjectFile>& files) {
    const size_t count = fullPaths.size();
    std::unordered_map<std::wstring, std::uint32_t> numberOf;
    std::vector<size_t> writers;  // per number: how many projects write it
    std::vector<std::wstring> spelt;  // per number: its path as first written
    std::vector<std::vector<std::uint32_t>> writes(count);
    FolderKeys folders;
    for (size_t i = 0; i < count; ++i) {
        const ProjectFile& file = files[i];
        const std::wstring folder =
            FolderOf(file.outputPath.empty() ? ResolvePath({}, fullPaths[i]) : file.outputPath);
        // The names in that folder, each as it is spelt here.
        std::vector<std::wstring> names;
        for (const std::wstring& item : file.itemNames) names.push_back(item + L".OBJ");
        if (!file.outputPath.empty()) {
            const std::wstring name = FileNameOf(file.outputPath);
            names.push_back(name);
            const std::wstring type = FoldCase(file.type);
            if (type == L"OLEDLL" || type == L"CONTROL" || type == L"OLEEXE")
                names.push_back(name.substr(0, std::min(name.size(), name.find_last_of(L'.'))) + L".exp");
        }
        const std::wstring& key = folders.Of(folder);
        std::vector<std::uint32_t>& own = writes[i];
        for (const std::wstring& name : names) {
            const auto [found, added] = numberOf.emplace(key + FoldCase(name), static_cast<std::uint32_t>(writers.size()));
            if (added) {
                writers.push_back(0);
                spelt.push_back(folder + name);
            }
            own.push_back(found->second);
        }
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        for (std::uint32_t number : own) ++writers[number];
    }
    // Only what two projects write matters, so the engine's look at a ready
    // project stays as short as what it really shares.
    std::vector<std::uint32_t> renumbered(writers.size(), 0);
    std::vector<std::wstring> shared;
    for (size_t number = 0; number < writers.size(); ++number) {
        if (writers[number] < 2) continue;
        renumbered[number] = static_cast<std::uint32_t>(shared.size());
        shared.push_back(std::move(spelt[number]));
    }
    for (std::vector<std::uint32_t>& own : writes) {
        std::erase_if(own, [&](std::uint32_t number) { return writers[number] < 2; });
        for (std::uint32_t& number : own) number = renumbered[number];
    }
    return {std::move(writes), std::move(shared)};
}

}  // namespace

std::vector<int> LongestChains(const std::vector<std::vector<size_t>>& dependencies) {
    const size_t count = dependencies.size();
    // Dependents first: a project's chain is final once every project that
    // waits on it has given it theirs.
    std::vector<size_t> waiting(count, 0);
    for (const std::vector<size_t>& own : dependencies) {
        for (size_t dependency : own)
            if (dependency < count) ++waiting[dependency];
    }
    std::vector<size_t> ready;
    for (size_t i = count; i-- > 0;)
        if (waiting[i] == 0) ready.push_back(i);
    std::vector<int> chain(count, 0);
    while (!ready.empty()) {
        const size_t i = ready.back();
        ready.pop_back();
        for (size_t dependency : dependencies[i]) {
            if (dependency >= count) continue;
            chain[dependency] = std::max(chain[dependency], chain[i] + 1);
            if (--waiting[dependency] == 0) ready.push_back(dependency);
        }
    }
    return chain;
}

std::vector<size_t> StartOrder(const std::vector<int>& chains, const std::vector<size_t>& listIndices, bool byChain) {
    std::vector<size_t> order(std::min(chains.size(), listIndices.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (byChain) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (chains[a] != chains[b]) return chains[a] > chains[b];
            return listIndices[a] < listIndices[b];
        });
    }
    return order;
}

bool ReadsProjectFiles(const PlanOptions& options) {
    return options.dependencyOrder || options.skipUpToDate || options.lanes > 1 || options.readReferences;
}

BuildPlan MakeBuildPlan(const std::vector<std::wstring>& fullPaths, const PlanOptions& options) {
    BuildPlan plan;
    const size_t count = fullPaths.size();
    if (!ReadsProjectFiles(options)) {
        for (size_t i = 0; i < count; ++i)
            plan.projects.push_back({.listIndex = i, .fullPath = fullPaths[i]});
        return plan;
    }
    PlanYield yield(options.services);
    std::vector<ProjectFile> files = ReadAll(fullPaths, yield);
    // Between the steps too: over thousands of files each takes a while.
    const ReferenceResolver resolver(fullPaths, files);
    yield();
    const DependencyGraph graph = MakeDependencyGraph(resolver, files);
    yield();
    // A project without ExeName32 still makes an output, the IDE's default:
    // where that file is there, the up-to-date and sharing rules count it as
    // the output. The project stays one without a known output for the rest
    // (references, the output check), since ExeName32 is what says it.
    std::vector<bool> defaultOutput(count, false);
    for (size_t i = 0; i < count; ++i) {
        if (files[i].outputPath.empty() && !files[i].defaultOutputPath.empty() &&
            FileWriteTime(files[i].defaultOutputPath)) {
            files[i].outputPath = files[i].defaultOutputPath;
            defaultOutput[i] = true;
        }
    }
    const GraphOrder graphOrder = OrderByDependencies(graph);
    yield();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    if (options.dependencyOrder) order = graphOrder.order;

    std::vector<size_t> positionOf(count);
    for (size_t position = 0; position < count; ++position) positionOf[order[position]] = position;
    Verdicts verdicts = options.skipUpToDate ? UpToDate(fullPaths, files, graph, graphOrder, options.buildStatePath, yield)
                                             : Verdicts{std::vector<bool>(count, false), std::vector<BuildReason>(count)};

    Writes writes = SharedWrites(fullPaths, files);
    plan.sharedFiles = std::move(writes.files);
    yield();

    constexpr size_t kNoCycle = static_cast<size_t>(-1);
    std::vector<size_t> cycleOf(count, kNoCycle);
    for (size_t c = 0; c < graphOrder.cycles.size(); ++c) {
        for (size_t member : graphOrder.cycles[c]) cycleOf[member] = c;
    }
    // Within a cycle only the edges to members earlier in the list; a cycle's
    // members are placed in list order in either order, so they are earlier
    // in the plan too.
    const auto waitsOn = [&](size_t i, size_t dependency) {
        return cycleOf[i] == kNoCycle || cycleOf[i] != cycleOf[dependency] || dependency < i;
    };
    // The levels in the graph's order, which reaches every dependency before
    // its dependents, whichever order the plan is in. A cycle is one step of
    // the graph: its members share one level, from what the cycle as a whole
    // waits on, all of it placed before the cycle's first member.
    std::vector<int> level(count, 0);
    for (size_t i : graphOrder.order) {
        if (cycleOf[i] == kNoCycle) {
            for (size_t dependency : graph[i]) level[i] = std::max(level[i], level[dependency] + 1);
            continue;
        }
        const std::vector<size_t>& cycle = graphOrder.cycles[cycleOf[i]];
        if (i != cycle.front()) continue;  // given with the first member
        int cycleLevel = 0;
        for (size_t member : cycle) {
            for (size_t dependency : graph[member]) {
                if (cycleOf[dependency] != cycleOf[i]) cycleLevel = std::max(cycleLevel, level[dependency] + 1);
            }
        }
        for (size_t member : cycle) level[member] = cycleLevel;
    }

    // A control no selected project builds is known only by its Object= line:
    // one number per LIBID and version (per file name where the line names
    // none), its file where the registry says, else where the IDE would find
    // it beside the first user.
    const auto registered = options.registeredFile ? options.registeredFile
                                                   : std::function<std::wstring(const TypeLibraryIdentity&)>(
                                                         RegisteredTypeLibraryFile);
    std::map<std::wstring, size_t> outsideControlNumbers;
    const auto outsideControlOf = [&](size_t user, const ProjectReference& reference) {
        const std::wstring key = reference.library ? reference.library->libid + L"#" +
                                                         std::to_wstring(reference.library->major) + L"." +
                                                         std::to_wstring(reference.library->minor)
                                                   : L"?" + FoldCase(reference.written);
        if (const auto found = outsideControlNumbers.find(key); found != outsideControlNumbers.end())
            return found->second;
        std::wstring file = reference.library ? registered(*reference.library) : std::wstring();
        for (const std::wstring& beside : {files[user].outputPath, fullPaths[user]}) {
            if (!file.empty()) break;
            if (beside.empty()) continue;
            const std::wstring candidate = JoinPath(FolderOf(beside), reference.written);
            if (FileWriteTime(candidate)) file = candidate;
        }
        plan.outsideControls.push_back(std::move(file));
        return outsideControlNumbers[key] = plan.outsideControls.size() - 1;
    };

    plan.projects.reserve(count);
    for (size_t position = 0; position < count; ++position) {
        const size_t i = order[position];
        PlannedProject project{.listIndex = i,
                               .fullPath = fullPaths[i],
                               .outputPath = defaultOutput[i] ? std::wstring() : files[i].outputPath,
                               .level = level[i],
                               .upToDate = verdicts.upToDate[i],
                               .reason = std::move(verdicts.reasons[i]),
                               .readError = files[i].readError};
        if (project.reason.kind == BuildReason::Kind::Dependency)
            project.reason.dependency = positionOf[project.reason.dependency];
        project.sharedWrites = std::move(writes.byProject[i]);
        for (size_t used : graph[i]) {
            if (IsControl(files[used])) project.controlsLoaded.push_back(positionOf[used]);
        }
        std::sort(project.controlsLoaded.begin(), project.controlsLoaded.end());
        for (const ProjectReference& reference : files[i].references) {
            if (reference.kind == ProjectReference::Kind::Control && resolver.ProducersOf(i, reference).empty())
                project.outsideControls.push_back(outsideControlOf(i, reference));
        }
        std::sort(project.outsideControls.begin(), project.outsideControls.end());
        project.outsideControls.erase(std::unique(project.outsideControls.begin(), project.outsideControls.end()),
                                      project.outsideControls.end());
        for (size_t dependency : graph[i])
            if (waitsOn(i, dependency)) project.dependencies.push_back(positionOf[dependency]);
        std::sort(project.dependencies.begin(), project.dependencies.end());
        project.libraryReferences = LibraryReferences(i, files[i], resolver, positionOf, project.dependencies);
        project.unreadableReferences =
            UnreadableReferences(i, files[i], resolver, positionOf, project.dependencies);
        const ProjectFile& file = files[i];
        project.compatibleWithOwnOutput = file.compatibleMode == 2 && !file.compatibleFile.empty() &&
                                          !file.outputPath.empty() &&
                                          FoldCase(file.compatibleFile) == FoldCase(file.outputPath);
        plan.projects.push_back(std::move(project));
        yield();
    }
    for (const std::vector<size_t>& cycle : graphOrder.cycles) {
        std::vector<size_t> positions;
        for (size_t member : cycle) positions.push_back(positionOf[member]);
        std::sort(positions.begin(), positions.end());
        plan.cycles.push_back(std::move(positions));
    }
    std::vector<std::vector<size_t>> dependencies;
    dependencies.reserve(count);
    for (const PlannedProject& project : plan.projects) dependencies.push_back(project.dependencies);
    const std::vector<int> chains = LongestChains(dependencies);
    for (size_t position = 0; position < count; ++position) plan.projects[position].chain = chains[position];
    std::vector<size_t> listIndices(count);
    for (size_t position = 0; position < count; ++position) listIndices[position] = plan.projects[position].listIndex;
    // What /plan and the record list: the order this batch's builds are taken in.
    plan.startOrder = StartOrder(chains, listIndices, options.dependencyOrder && options.lanes > 1);
    plan.sharedOutputs = SharedOutputs(plan.projects);
    return plan;
}

}  // namespace lumbrel
