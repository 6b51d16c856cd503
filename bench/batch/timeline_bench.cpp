// Two wall times of real builds differ by more than 1 % from run to run on
// their own, so the figure that decides is the time spent in the timeline's
// own work, measured around each call; the two runs are printed beside it.
#include "batch/timeline_bench.h"

#include <windows.h>

#include <cstdio>

#include "batch/batch_engine.h"
#include "batch/batch_timeline.h"
#include "batch/timeline_page.h"
#include "console/trace_file.h"
#include "plan/build_plan.h"
#include "support/bench_clock.h"
#include "support/project_web.h"
#include "support/temp_tree.h"
#include "toolkit/file_bytes.h"
#include "toolkit/real_services.h"

namespace lumbrel {
namespace {

using bench::WallSeconds;

// Counts what built and, when given a recorder, keeps the timeline as the
// programs' listeners do, timing each call.
class TimelineListener final : public BatchListener {
public:
    TimelineListener(const std::vector<BatchProject>& projects, bool keepTimeline)
        : recorder_(projects), keep_(keepTimeline) {}

    void OnStarted(size_t project) override {
        Timed([&] { recorder_.Started(project); });
    }
    void OnEnded(size_t project, const ProjectEnd& end) override {
        if (end.kind == EndKind::Built) {
            ++built;
        } else if (end.kind != EndKind::UpToDate) {
            ++failed;
        }
        // What a stop or the window's end left was never drawn.
        if (end.kind == EndKind::NotRun || end.kind == EndKind::Interrupted) return;
        Timed([&] { recorder_.Ended(project, end); });
    }

    template <typename Work>
    void Timed(Work work) {
        if (!keep_) return;
        const double before = WallSeconds();
        work();
        spent += WallSeconds() - before;
    }

    TimelineRecorder& Recorder() { return recorder_; }
    int built = 0, failed = 0;
    double spent = 0;

private:
    TimelineRecorder recorder_;
    bool keep_;
};

struct TimelineRun {
    double wall = 0, spent = 0;
    int built = 0, failed = 0;
};

TimelineRun Run(const BuildPlan& plan, const std::wstring& builder, const test::TempTree& scratch,
                bool keepTimeline) {
    std::vector<size_t> listIndices(plan.projects.size());
    for (size_t i = 0; i < listIndices.size(); ++i) listIndices[i] = i;
    const std::vector<BatchProject> projects = BatchProjectsOf(plan, listIndices);
    EngineOptions options;
    options.build.builderPath = builder;
    options.lanes = 4;
    RealServices services;
    StopRequest stop;
    TimelineListener listener(projects, keepTimeline);
    const double before = WallSeconds();
    BatchEngine(projects, options, services, stop, listener).Run();
    // The end of a batch: the timeline closed, the trace and the page written.
    listener.Timed([&] {
        listener.Recorder().Finish();
        const BatchTimeline& timeline = listener.Recorder().Timeline();
        ReplaceFileWith(scratch.Path(L"trace.json"), ChromeTrace(timeline, projects, scratch.Path(L"")));
        WriteTimelinePage(scratch.Path(L"batch.log"), timeline, projects, L"batch");
    });
    TimelineRun run;
    run.wall = WallSeconds() - before;
    run.spent = listener.spent;
    run.built = listener.built;
    run.failed = listener.failed;
    return run;
}

}  // namespace

void MeasureTimeline(const std::wstring& builder) {
    const test::TempTree scratch;
    bench::ProjectWebShape shape;
    shape.projects = 300;
    shape.withOutputs = false;
    shape.extraLines = "StandinRunMs=20\r\n";
    const bench::ProjectWeb web = bench::MakeProjectWeb(scratch.Path(L""), shape);
    // In dependency order, so every build finds what it uses.
    PlanOptions planOptions;
    planOptions.dependencyOrder = true;
    const BuildPlan plan = MakeBuildPlan(web.projects, planOptions);
    const TimelineRun without = Run(plan, builder, scratch, false);
    const TimelineRun with = Run(plan, builder, scratch, true);
    std::printf("(e) %zu short builds on 4 lanes: without the timeline %.2f s (%d built, %d not), with it %.2f s "
                "(%d built, %d not), ratio %.3f\n",
                plan.projects.size(), without.wall, without.built, without.failed, with.wall, with.built,
                with.failed, with.wall / without.wall);
    std::printf("(e) the timeline's own work (recording, the trace and the page at the end): %.4f s = %.3f %% of "
                "the batch's wall time (target <= 1 %%)\n",
                with.spent, 100.0 * with.spent / with.wall);
}

}  // namespace lumbrel
