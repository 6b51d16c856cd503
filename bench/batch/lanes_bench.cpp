// The batch bench's lanes: a synthetic tree of 300 projects with a real
// tree's shape, each built by the stand-in builder in 300 ms, through the
// batch engine in dependency order with 1, 2, 4 and 8 builders at once; the
// speed-up of each against one lane (target: at least 3.0 with 4 lanes on a
// machine of 4 cores or more), and the program's own processor time while 4
// builders run, against the wall time (target: at most 2 %).
// (d) a tree shaped like a real one as to what its builds write: 70 % of the
// projects into one folder, common module names, controls of the batch, built
// by the stand-in holding what the IDE holds (StandinSharedFiles), with 4
// lanes against one (target: at least 3.0 with 0 failed builds); beside it,
// the best that the sharing rule allows on that tree, from a simulation with
// equal build times.
#include "batch/lanes_bench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "batch/batch_engine.h"
#include "plan/build_plan.h"
#include "support/bench_clock.h"
#include "support/project_web.h"
#include "support/temp_tree.h"
#include "toolkit/real_services.h"

namespace lumbrel {
namespace {

using bench::ProcessorSeconds;
using bench::WallSeconds;

// Counts what ended, so a run that failed is seen at once.
class CountingListener final : public BatchListener {
public:
    void OnStarted(size_t) override {}
    void OnEnded(size_t, const ProjectEnd& end) override {
        if (end.kind == EndKind::Built) {
            ++built;
        } else if (end.kind != EndKind::UpToDate) {
            ++failed;
        }
    }
    int built = 0;
    int failed = 0;
};

struct LaneRun {
    double wall = 0;
    double processor = 0;
    int built = 0;
    int failed = 0;
};

LaneRun BuildWithLanes(const BuildPlan& plan, const std::wstring& builder, const std::wstring& bin,
                       int lanes, const std::vector<std::wstring>& outputs = {}, bool endOnDialog = false) {
    // Each run starts from nothing built, so the stand-in's checks pass only in dependency order.
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((bin + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((bin + found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    // And those built elsewhere, with the caches of the controls among them.
    for (const std::wstring& output : outputs) {
        DeleteFileW(output.c_str());
        DeleteFileW((output.substr(0, output.find_last_of(L'.')) + L".oca").c_str());
    }
    std::vector<size_t> listIndices(plan.projects.size());
    for (size_t i = 0; i < listIndices.size(); ++i) listIndices[i] = i;
    EngineOptions options;
    options.build.builderPath = builder;
    options.lanes = lanes;
    options.checkOutput = true;
    options.endOnDialog = endOnDialog;
    RealServices services;
    StopRequest stop;
    CountingListener listener;
    BatchEngine engine(BatchProjectsOf(plan, listIndices), options, services, stop, listener);
    const double processorBefore = ProcessorSeconds();
    const double wallBefore = WallSeconds();
    engine.Run();
    LaneRun run;
    run.wall = WallSeconds() - wallBefore;
    run.processor = ProcessorSeconds() - processorBefore;
    run.built = listener.built;
    run.failed = listener.failed;
    return run;
}

// The engine's choice with equal build times, in rounds of one build time:
// in each, the ready projects in the engine's order (the longest chain first)
// while a lane is free, each only beside builds that share no file with it,
// and one first loader of a control built before.
int SimulatedRounds(const BuildPlan& plan, int lanes) {
    const size_t count = plan.projects.size();
    std::vector<size_t> chain(count, 0), order(count);
    for (size_t i = count; i-- > 0;) {
        for (size_t dependency : plan.projects[i].dependencies)
            chain[dependency] = std::max(chain[dependency], chain[i] + 1);
    }
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return chain[a] > chain[b]; });
    std::vector<bool> built(count, false), cacheWritten(count, false);
    size_t done = 0;
    int rounds = 0;
    while (done < count) {
        std::vector<size_t> running;
        std::vector<std::uint32_t> held;
        std::vector<size_t> loading;
        for (size_t project : order) {
            if (running.size() >= static_cast<size_t>(lanes)) break;
            const PlannedProject& planned = plan.projects[project];
            if (built[project]) continue;
            if (!std::all_of(planned.dependencies.begin(), planned.dependencies.end(),
                             [&](size_t dependency) { return built[dependency]; }))
                continue;
            const bool shares = std::any_of(planned.sharedWrites.begin(), planned.sharedWrites.end(),
                                            [&](std::uint32_t file) {
                                                return std::find(held.begin(), held.end(), file) != held.end();
                                            }) ||
                                std::any_of(planned.controlsLoaded.begin(), planned.controlsLoaded.end(),
                                            [&](size_t control) {
                                                return built[control] && !cacheWritten[control] &&
                                                       std::find(loading.begin(), loading.end(), control) !=
                                                           loading.end();
                                            });
            if (shares) continue;
            running.push_back(project);
            held.insert(held.end(), planned.sharedWrites.begin(), planned.sharedWrites.end());
            loading.insert(loading.end(), planned.controlsLoaded.begin(), planned.controlsLoaded.end());
        }
        for (size_t project : running) {
            built[project] = true;
            for (size_t control : plan.projects[project].controlsLoaded)
                if (built[control]) cacheWritten[control] = true;
        }
        done += running.size();
        ++rounds;
    }
    return rounds;
}

// The floor under the batch's figure: the same number of starts of the
// stand-in, 4 at a time, started as the batch starts a builder (suspended,
// put in a job, resumed) and waited for, with nothing else around them.
// Under Wine a start costs the starting program a copy of its page tables
// (the new process is forked from it), whatever the program does besides.
LaneRun BareStarts(const std::wstring& builder, const std::wstring& project, int count, int lanes) {
    const std::wstring commandLine = L"\"" + builder + L"\" /MAKE " + project;
    std::vector<HANDLE> running, jobs;
    int started = 0;
    LaneRun run;
    const double processorBefore = ProcessorSeconds();
    const double wallBefore = WallSeconds();
    while (started < count || !running.empty()) {
        while (started < count && running.size() < static_cast<size_t>(lanes)) {
            std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
            line.push_back(L'\0');
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_MINIMIZE;
            PROCESS_INFORMATION created{};
            ++started;
            if (!CreateProcessW(builder.c_str(), line.data(), nullptr, nullptr, FALSE,
                                NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                                &created)) {
                ++run.failed;
                continue;
            }
            HANDLE job = CreateJobObjectW(nullptr, nullptr);
            if (job) AssignProcessToJobObject(job, created.hProcess);
            ResumeThread(created.hThread);
            CloseHandle(created.hThread);
            running.push_back(created.hProcess);
            jobs.push_back(job);
        }
        if (running.empty()) break;
        const DWORD woken =
            WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, INFINITE);
        const size_t ended = woken - WAIT_OBJECT_0;
        if (ended >= running.size()) break;
        DWORD exitCode = 1;
        GetExitCodeProcess(running[ended], &exitCode);
        exitCode == 0 ? ++run.built : ++run.failed;
        CloseHandle(running[ended]);
        if (jobs[ended]) CloseHandle(jobs[ended]);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(ended));
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(ended));
    }
    run.wall = WallSeconds() - wallBefore;
    run.processor = ProcessorSeconds() - processorBefore;
    return run;
}

}  // namespace

// Four builds of 5 s side by side, started at once: what waiting for 4 running
// builders costs, apart from the dear part of a short build, its start (a
// process start under Wine costs the starting program a few milliseconds).
void MeasureFourRunning(const std::wstring& builder) {
    const test::TempTree scratch;
    std::vector<std::wstring> paths;
    for (int i = 0; i < 4; ++i) {
        const std::wstring name = L"Long" + std::to_wstring(i) + L".vbp";
        scratch.MakeFile(name, "Type=Exe\r\nStandinRunMs=5000\r\n");
        paths.push_back(scratch.Path(name));
    }
    const BuildPlan plan = MakeBuildPlan(paths, PlanOptions{});
    // Again with the box rule on: the four idle builders are looked at for a
    // box twice a second each (they use no processor time, so each look walks
    // the windows), which must stay within 1 % of one core.
    for (const bool endOnDialog : {false, true}) {
        const LaneRun run = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), 4, {}, endOnDialog);
        std::printf(
            "(c) 4 builders of 5 s at once%s: %d built, wall %.2f s, processor %.3f s = %.2f %% of the wall "
            "time (target <= 2 %%)\n",
            endOnDialog ? ", looked at for boxes" : "", run.built, run.wall, run.processor,
            100.0 * run.processor / run.wall);
    }
}

void MeasureSharingTree(const std::wstring& builder) {
    const test::TempTree scratch;
    bench::ProjectWebShape shape = bench::SharingTreeShape(300);
    shape.extraLines = "StandinRunMs=300\r\nStandinSharedFiles=1\r\n";
    const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), shape);
    PlanOptions planOptions;
    planOptions.dependencyOrder = true;
    const BuildPlan plan = MakeBuildPlan(web.projects, planOptions);

    // What the tree shares: pairs that may not build at once, the largest
    // set of projects that write one file, the loaders of the batch's controls.
    size_t pairs = 0, loaders = 0;
    std::vector<size_t> writersOf;
    for (size_t a = 0; a < plan.projects.size(); ++a) {
        const auto& one = plan.projects[a].sharedWrites;
        for (std::uint32_t file : one) {
            if (file >= writersOf.size()) writersOf.resize(file + 1, 0);
            ++writersOf[file];
        }
        if (!plan.projects[a].controlsLoaded.empty()) ++loaders;
        for (size_t b = a + 1; b < plan.projects.size(); ++b) {
            const auto& other = plan.projects[b].sharedWrites;
            if (std::find_first_of(one.begin(), one.end(), other.begin(), other.end()) != one.end()) ++pairs;
        }
    }
    const size_t largest = writersOf.empty() ? 0 : *std::max_element(writersOf.begin(), writersOf.end());
    int deepest = 0;
    for (const PlannedProject& project : plan.projects) deepest = std::max(deepest, project.level + 1);
    std::printf(
        "(d) %zu projects, %d into one folder; %zu pairs write a file in common (of %d pairs in that "
        "folder), "
        "at most %zu one file; %zu load a control of the batch; chains %d deep\n",
        plan.projects.size(), web.intoSharedFolder, pairs,
        web.intoSharedFolder * (web.intoSharedFolder - 1) / 2, largest, loaders, deepest);
    const int oneLane = SimulatedRounds(plan, 1), fourLanes = SimulatedRounds(plan, 4);
    const size_t bound = std::max({(plan.projects.size() + 3) / 4, static_cast<size_t>(deepest), largest});
    std::printf(
        "(d) simulated with equal build times: 1 lane %d builds long, 4 lanes %d (no schedule below %zu): "
        "best speed-up the sharing rule allows %.2f (at most %.2f)\n",
        oneLane, fourLanes, bound, static_cast<double>(oneLane) / fourLanes,
        static_cast<double>(oneLane) / static_cast<double>(bound));

    const LaneRun one = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), 1, web.outputs);
    std::printf("(d) 1 lane: %.1f s, %d built, %d not\n", one.wall, one.built, one.failed);
    const LaneRun four = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), 4, web.outputs);
    std::printf(
        "(d) 4 lanes: %.1f s, %d built, %d not, speed-up %.2f (target >= 3.0 with 0 not built; "
        "simulated limit %.2f)\n",
        four.wall, four.built, four.failed, one.wall / four.wall, static_cast<double>(oneLane) / fourLanes);
}

void MeasureLanes(const std::wstring& builder) {
    MeasureFourRunning(builder);
    const test::TempTree scratch;
    bench::ProjectWebShape shape;
    shape.projects = 300;
    shape.withOutputs = false;
    shape.extraLines = "StandinRunMs=300\r\n";
    const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), shape);
    PlanOptions planOptions;
    planOptions.dependencyOrder = true;
    const BuildPlan plan = MakeBuildPlan(web.projects, planOptions);
    int deepest = 0, independent = 0;
    for (const PlannedProject& project : plan.projects) {
        if (project.level + 1 > deepest) deepest = project.level + 1;
        if (project.dependencies.empty()) ++independent;
    }
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    std::printf("(c) %zu projects, %d without dependencies, chains %d deep, 300 ms each; %lu cores\n",
                plan.projects.size(), independent, deepest, system.dwNumberOfProcessors);

    // Not named *.VBP: no project of the tree.
    scratch.MakeFile(L"Bare.prj", "Type=Exe\r\nStandinRunMs=300\r\n");
    const LaneRun bare =
        BareStarts(builder, scratch.Path(L"Bare.prj"), static_cast<int>(plan.projects.size()), 4);
    const double floor = bare.processor / bare.wall;
    std::printf(
        "(c) the floor: %zu starts of the same builder, 4 at a time, without the batch: %.1f s, %d ended "
        "with 0, %d not; processor %.3f s = %.2f %% of the wall time\n",
        plan.projects.size(), bare.wall, bare.built, bare.failed, bare.processor, 100.0 * floor);
    const LaneRun one = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), 1);
    std::printf("(c) 1 lane: %.1f s, %d built, %d not\n", one.wall, one.built, one.failed);
    for (int lanes : {2, 4, 8}) {
        const LaneRun run = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), lanes);
        std::printf("(c) %d lanes: %.1f s, %d built, %d not, speed-up %.2f%s\n", lanes, run.wall, run.built,
                    run.failed, one.wall / run.wall, lanes == 4 ? " (target >= 3.0 on 4 cores or more)" : "");
        if (lanes == 4) {
            std::printf(
                "(c) the program's processor time with 4 lanes: %.3f s of %.1f s = %.2f %% of the wall "
                "time (target <= 2 %%), %.2f x the floor\n",
                run.processor, run.wall, 100.0 * run.processor / run.wall, run.processor / run.wall / floor);
        }
    }
    MeasureSharingTree(builder);
}

}  // namespace lumbrel
