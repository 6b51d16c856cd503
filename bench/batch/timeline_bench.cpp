// Two batches of real builds differ in wall time by more than 1 % on their
// own, and the program's processor time in them by some tenths of a percent
// of it, so the two kinds of run take turns and the medians are compared. The
// run with the files is LumbrelBatch's with /log and /trace: the record and
// its copy, the page beside each, the trace, the
// build-state notes. The run without them keeps the record and its copy and
// the timeline in memory, as the window's listener does before it writes.
#include "batch/timeline_bench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/batch_record.h"
#include "batch/batch_timeline.h"
#include "batch/record_listener.h"
#include "batch/timeline_page.h"
#include "console/trace_file.h"
#include "plan/build_plan.h"
#include "plan/build_state.h"
#include "support/bench_clock.h"
#include "support/project_web.h"
#include "support/temp_tree.h"
#include "toolkit/file_bytes.h"
#include "toolkit/real_services.h"

namespace lumbrel {
namespace {

using bench::Median;
using bench::ProcessorSeconds;
using bench::WallSeconds;

constexpr int kProjects = 350;
constexpr int kTurns = 5;

// Counts what built and what did not, so a run that failed is seen at once.
struct Counts {
    int built = 0, failed = 0;
    void Add(EndKind kind) {
        if (kind == EndKind::Built) {
            ++built;
        } else if (kind != EndKind::UpToDate) {
            ++failed;
        }
    }
};

// The run without the files: what RecordListener does but the page.
class RecordOnlyListener final : public BatchListener {
public:
    RecordOnlyListener(const std::vector<BatchProject>& projects, BatchRecord& record)
        : projects_(projects), record_(record), timeline_(projects) {}
    void OnHeld(size_t project, const StartHold& hold) override { timeline_.Held(project, hold); }
    void OnStarted(size_t project) override { timeline_.Started(project); }
    void OnEnded(size_t project, const ProjectEnd& end) override {
        timeline_.Ended(project, end);
        record_.AddEnd(LocalNow(), projects_[project].fullPath, end);
        counts.Add(end.kind);
    }
    void Finish() { timeline_.Finish(); }
    Counts counts;

private:
    const std::vector<BatchProject>& projects_;
    BatchRecord& record_;
    TimelineRecorder timeline_;
};

// The run with them, as LumbrelBatch's listener keeps them.
class FilesListener final : public RecordListener {
public:
    FilesListener(const std::vector<BatchProject>& projects, BatchRecord& record, TraceFile& trace)
        : RecordListener(projects, &record), trace_(trace) {}
    void OnStarted(size_t project) override {
        RecordListener::OnStarted(project);
        trace_.Changed(Timeline());
    }
    void OnEnded(size_t project, const ProjectEnd& end) override {
        RecordListener::OnEnded(project, end);
        trace_.Changed(Timeline());
        counts.Add(end.kind);
    }
    Counts counts;

private:
    TraceFile& trace_;
};

struct PageRun {
    double wall = 0, processor = 0;
    Counts counts;
    // Of the run with the files: its last timeline, for the cost of one rewrite.
    std::optional<BatchTimeline> timeline;
    std::wstring recordPath;
};

void RemoveFilesIn(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

PageRun Run(const std::vector<BatchProject>& projects, const std::wstring& builder,
            const test::TempTree& scratch, bool withFiles) {
    // Each run from nothing built, with no records or notes of the runs before it.
    RemoveFilesIn(scratch.Path(L"bin\\"));
    RemoveFilesIn(scratch.Path(L"Records\\"));
    const std::wstring recordFolder = scratch.Path(L"Records");
    EngineOptions options;
    options.build.builderPath = builder;
    options.lanes = 4;
    options.dependencyOrder = true;
    options.checkOutput = true;
    if (withFiles) options.buildStatePath = BuildStatePath(recordFolder);
    RealServices services;
    StopRequest stop;
    PageRun run;
    const double processorBefore = ProcessorSeconds();
    const double wallBefore = WallSeconds();
    BatchRecord record(recordFolder, LocalNow(), options.build, projects.size(), kDependencyOrderName);
    record.AlsoWriteTo(scratch.Path(L"batch.log"));
    if (withFiles) {
        TraceFile trace(scratch.Path(L"trace.json"), projects, scratch.Path(L""), services);
        FilesListener listener(projects, record, trace);
        listener.AlsoWritePageTo(scratch.Path(L"batch.html"));
        listener.DescribeBatch(TimelineSetupOf(scratch.Path(L""), options));
        BatchEngine engine(projects, options, services, stop, listener);
        engine.Run();
        record.Finish(LocalNow(), engine.Totals(), false);
        listener.FinishTimeline();
        trace.Finish(listener.Timeline());
        run.counts = listener.counts;
        run.timeline = listener.Timeline();
    } else {
        RecordOnlyListener listener(projects, record);
        BatchEngine engine(projects, options, services, stop, listener);
        engine.Run();
        record.Finish(LocalNow(), engine.Totals(), false);
        listener.Finish();
        run.counts = listener.counts;
    }
    run.wall = WallSeconds() - wallBefore;
    run.processor = ProcessorSeconds() - processorBefore;
    run.recordPath = record.Path();
    return run;
}

// What one rewrite of the finished batch's files costs, as at its end, when
// they are largest: the page built (once for both its files, as the
// listener does), the trace built, the three written. Repeated, since the
// processor clock ticks coarsely.
struct Rewrite {
    double page = 0, trace = 0, writes = 0;
};

Rewrite RewriteSeconds(const PageRun& run, const std::vector<BatchProject>& projects,
                       const test::TempTree& scratch) {
    constexpr int kRewrites = 50;
    Rewrite cost;
    std::string page, trace;
    for (int i = 0; i < kRewrites; ++i) {
        double before = ProcessorSeconds();
        page = TimelinePage(*run.timeline, projects, L"batch");
        cost.page += ProcessorSeconds() - before;
        before = ProcessorSeconds();
        trace = ChromeTrace(*run.timeline, projects, scratch.Path(L""));
        cost.trace += ProcessorSeconds() - before;
        before = ProcessorSeconds();
        ReplaceFileWith(TimelinePagePath(run.recordPath), page);
        ReplaceFileWith(scratch.Path(L"batch.html"), page);
        ReplaceFileWith(scratch.Path(L"trace.json"), trace);
        cost.writes += ProcessorSeconds() - before;
    }
    // A difference below one tick of the clock may come out as -0.
    cost.page = std::max(0.0, cost.page / kRewrites);
    cost.trace = std::max(0.0, cost.trace / kRewrites);
    cost.writes = std::max(0.0, cost.writes / kRewrites);
    return cost;
}

}  // namespace

void MeasureTimeline(const std::wstring& builder) {
    const test::TempTree scratch;
    bench::ProjectWebShape shape;
    shape.projects = kProjects;
    shape.withOutputs = false;
    shape.extraLines = "StandinRunMs=20\r\n";
    const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), shape);
    PlanOptions planOptions;
    planOptions.dependencyOrder = true;
    const BuildPlan plan = MakeBuildPlan(web.projects, planOptions);
    std::vector<size_t> listIndices(plan.projects.size());
    for (size_t i = 0; i < listIndices.size(); ++i) listIndices[i] = i;
    const std::vector<BatchProject> projects = BatchProjectsOf(plan, listIndices);

    // The first batch of a run starts every program cold: not counted.
    const PageRun warm = Run(projects, builder, scratch, false);
    std::printf("(e) a first batch to warm up: %.2f s (%d built, %d not)\n", warm.wall, warm.counts.built,
                warm.counts.failed);
    std::vector<double> shares;
    PageRun last;
    for (int turn = 0; turn < kTurns; ++turn) {
        const PageRun without = Run(projects, builder, scratch, false);
        const PageRun with = Run(projects, builder, scratch, true);
        const double share = (with.processor - without.processor) / with.wall;
        std::printf(
            "(e) turn %d, %zu builds of 20 ms on 4 lanes: without the files %.2f s (%d built, %d not), "
            "processor %.2f s; with them %.2f s (%d built, %d not), processor %.2f s; the difference "
            "%.2f %% of the wall time\n",
            turn + 1, projects.size(), without.wall, without.counts.built, without.counts.failed,
            without.processor, with.wall, with.counts.built, with.counts.failed, with.processor,
            100.0 * share);
        shares.push_back(share);
        last = with;
    }
    std::printf(
        "(e) the page, its copy, the trace and the notes while the batch runs: the program's processor "
        "time with them less without them, %.2f %% of the wall time (median of %d turns; target <= 1 %%)\n",
        100.0 * Median(shares), kTurns);
    const Rewrite rewrite = RewriteSeconds(last, projects, scratch);
    const double second = LateWrite::kMostLateMs / 1000.0;
    std::printf(
        "(e) one rewrite at the batch's end (%zu builds), against the second between two rewrites: "
        "%.2f %% (the page %.2f %%, the trace %.2f %%, writing the three files %.2f %%)\n",
        last.timeline->builds.size(), 100.0 * (rewrite.page + rewrite.trace + rewrite.writes) / second,
        100.0 * rewrite.page / second, 100.0 * rewrite.trace / second, 100.0 * rewrite.writes / second);
}

}  // namespace lumbrel
