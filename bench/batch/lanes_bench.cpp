// The batch bench's lanes: a synthetic tree of 300 projects with a real
// tree's shape, each built by the stand-in builder in 300 ms, through the
// batch engine in dependency order with 1, 2, 4 and 8 builders at once; the
// speed-up of each against one lane (target: at least 3.0 with 4 lanes on a
// machine of 4 cores or more), and the program's own processor time while 4
// builders run, against the wall time (target: at most 2 %).
#include "batch/lanes_bench.h"

#include <windows.h>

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
    void OnEnded(size_t, const ProjectBuild& build) override {
        if (build.outcome == BuildOutcome::Built) {
            ++built;
        } else {
            ++failed;
        }
    }
    void OnUpToDate(size_t) override {}
    void OnNotBuilt(size_t, size_t) override { ++failed; }
    void OnNotRun(size_t) override { ++failed; }
    void OnInterrupted(size_t) override { ++failed; }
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
                       int lanes) {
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
    std::vector<size_t> listIndices(plan.projects.size());
    for (size_t i = 0; i < listIndices.size(); ++i) listIndices[i] = i;
    EngineOptions options;
    options.build.builderPath = builder;
    options.lanes = lanes;
    options.checkOutput = true;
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
    const LaneRun run = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), 4);
    std::printf(
        "(c) 4 builders of 5 s at once: %d built, wall %.2f s, processor %.3f s = %.2f %% of the wall time "
        "(target <= 2 %%)\n",
        run.built, run.wall, run.processor, 100.0 * run.processor / run.wall);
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

    const LaneRun one = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), 1);
    std::printf("(c) 1 lane: %.1f s, %d built, %d not\n", one.wall, one.built, one.failed);
    for (int lanes : {2, 4, 8}) {
        const LaneRun run = BuildWithLanes(plan, builder, scratch.Path(L"bin\\"), lanes);
        std::printf("(c) %d lanes: %.1f s, %d built, %d not, speed-up %.2f%s\n", lanes, run.wall, run.built,
                    run.failed, one.wall / run.wall, lanes == 4 ? " (target >= 3.0 on 4 cores or more)" : "");
        if (lanes == 4) {
            std::printf(
                "(c) the program's processor time with 4 lanes: %.3f s of %.1f s = %.2f %% of the wall "
                "time (target <= 2 %%)\n",
                run.processor, run.wall, 100.0 * run.processor / run.wall);
        }
    }
}

}  // namespace lumbrel
